/*
 * Reads one stored message into a view and shows that view as a text report or as JSON. Inspection
 * does all the reading and judging; both outputs work from the finished view and open no file.
 * They share the headerRead flag: while it is false the header and text hold nothing from the
 * file, so only the name, the size and the findings are shown.
 */
#include "show/stored_view.h"

#include "show/attribute_words.h"
#include "show/file_bytes.h"
#include "show/message_text.h"

namespace vorlan::show {
namespace {

// The point is left out when it is zero: 2, 250, 1, 0 gives 2:250/1, and with point 5 it gives
// 2:250/1.5.
std::string address(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
  std::string s = format("%u:%u/%u", zone, net, node);
  if (point != 0) s += format(".%u", point);
  return s;
}

std::string origin(const StoredMessageHeader& h) {
  return address(h.origZone, h.origNet, h.origNode, h.origPoint);
}
std::string destination(const StoredMessageHeader& h) {
  return address(h.destZone, h.destNet, h.destNode, h.destPoint);
}

}  // namespace

StoredMessageView inspectStoredMessage(const std::string& file) {
  StoredMessageView v;
  v.file = file;
  std::string data;
  // The view goes back with its file name set and headerRead false, so it can still be rendered.
  if (!readFileBytes(file, data, v.findings)) return v;
  v.size = data.size();
  // The decoder receives a bare pointer without a length, so a whole header must be there before
  // it is called.
  if (data.size() < kStoredHeaderSize) {
    v.findings.fail(format("the message header is cut short: %zu of %zu bytes", data.size(),
                           kStoredHeaderSize));
    return v;
  }
  v.headerRead = true;
  v.header = decodeStoredHeader(reinterpret_cast<const unsigned char*>(data.data()));
  const std::string body = data.substr(kStoredHeaderSize);
  const size_t nul = textEnd(body);
  v.textEnded = nul != std::string::npos;
  v.text = v.textEnded ? body.substr(0, nul) : body;
  // A NUL as the last byte draws no note. In a body of 10 bytes with the NUL at index 6, 10 - 6 -
  // 1 = 3 bytes are reported after it.
  if (!v.textEnded) v.findings.note("the text is not ended by a NUL (read to the end of the file)");
  else if (nul + 1 < body.size())
    v.findings.note(format("%zu byte(s) after the NUL that ends the text", body.size() - nul - 1));
  return v;
}

void renderStoredText(const StoredMessageView& v, TextReport& out) {
  out.line("Message " + displayBytes(v.file) + format(" (%zu bytes)", v.size));
  if (v.headerRead) {
    const StoredMessageHeader& h = v.header;
    out.line("  From:       " + displayBytes(h.fromUserName) + ", " + origin(h));
    out.line("  To:         " + displayBytes(h.toUserName) + ", " + destination(h));
    out.line("  Subject:    " + displayBytes(h.subject));
    out.line("  Date:       " + displayBytes(h.dateTime));
    out.line(format("  Attributes: 0x%04X ", h.attribute) +
             joinWords(ftsAttributeWords(h.attribute)));
    out.line(format("  Times read %u, cost %u, reply to %u, next reply %u", h.timesRead, h.cost,
                    h.replyTo, h.nextReply));
    // Counts the stored bytes, before displayLines drops line ends and rewrites control bytes, so
    // it can differ from what is printed below.
    out.line(format("  Text, %zu bytes:", v.text.size()));
    for (const auto& line : displayLines(v.text)) out.line("    " + line);
  }
  out.findings(v.findings);
}

// Strings are handed over as stored, without the displayBytes step of the text report, so a reader
// of the JSON can get at the original byte values.
void writeStoredJson(const StoredMessageView& v, JsonWriter& json) {
  json.beginObject();
  json.field("file", v.file);
  json.field("bytes", static_cast<int64_t>(v.size));
  if (v.headerRead) {
    const StoredMessageHeader& h = v.header;
    json.field("from", h.fromUserName);
    json.field("to", h.toUserName);
    json.field("subject", h.subject);
    json.field("date", h.dateTime);
    json.field("origin", origin(h));
    json.field("destination", destination(h));
    json.field("attribute", int64_t{h.attribute});
    json.stringArray("attributes", ftsAttributeWords(h.attribute));
    json.field("timesRead", int64_t{h.timesRead});
    json.field("cost", int64_t{h.cost});
    json.field("replyTo", int64_t{h.replyTo});
    json.field("nextReply", int64_t{h.nextReply});
    json.field("text", v.text);
    json.field("textEndedByNul", v.textEnded);
  }
  // Kept outside the header check, because a file that could not be read or was cut short has its
  // explanation here.
  v.findings.writeJson(json);
  json.endObject();
}

}  // namespace vorlan::show
