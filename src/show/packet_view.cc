/*
 * Reads a packet into a PacketView and prints that view as text or JSON. inspectPacket loads the
 * file, decodes the fixed header and, if the header is valid, lets readMessages walk the messages
 * by a running offset until the end, a bad header or a cut-off string. Faults go into the view's
 * findings and what was read before them is kept, so both writers can show a damaged packet as far
 * as it goes. The writers only read the view and skip the header part when headerRead is false.
 */
#include "show/packet_view.h"

#include "config/packet_origin.h"
#include "formats/little_endian.h"
#include "formats/packed_message.h"
#include "show/attribute_words.h"
#include "show/file_bytes.h"
#include "show/message_text.h"

namespace vorlan::show {
namespace {

const unsigned char* bytesAt(const std::string& data, size_t at) {
  return reinterpret_cast<const unsigned char*>(data.data()) + at;
}

// The next NUL-terminated string from `at`; false when the file ends first
// (then `out` holds what was there and `at` is the end).
bool takeString(const std::string& data, size_t& at, std::string& out) {
  const size_t nul = data.find('\0', at);
  if (nul == std::string::npos) {
    out = data.substr(at);
    at = data.size();
    return false;
  }
  out = data.substr(at, nul - at);
  at = nul + 1;
  return true;
}

// Needs the full packet header in data. From there `at` never passes the end of the data, because
// takeString stops at the size, so the subtraction below cannot wrap around.
void readMessages(const std::string& data, PacketView& v) {
  size_t at = kPacketHeaderSize;
  for (;;) {
    // Near the end fewer bytes than a message header may be left; the codec gets the real count so
    // that it does not read past the data.
    const size_t got = std::min(kPackedHeaderSize, data.size() - at);
    const PackedHeaderVerdict verdict = judgePackedHeader(bytesAt(data, at), got);
    if (verdict == PackedHeaderVerdict::kEndOfPacket) {
      const std::string rest = data.substr(at);
      // Three endings are told apart: nothing left gives a note, exactly two zero bytes is the
      // normal end and stays silent, anything else gives a note with its size. A packet cut at
      // byte 64 leaves 6 bytes at offset 58. Notes keep the exit code at 0.
      if (rest.empty()) {
        v.findings.note("no terminating zero word after the last message (the tosser reads it "
                        "as the end)");
      } else if (rest != std::string(2, '\0')) {
        v.findings.note(format("%zu byte(s) at offset %zu after the last message instead of "
                               "the terminating zero word (too few for a message; ignored)",
                               rest.size(), at));
      }
      return;
    }
    // There is no length field to skip by, so nothing after a bad header can be located and the
    // walk ends. Messages already read stay in the view.
    if (verdict == PackedHeaderVerdict::kBadPacket) {
      v.findings.problem(format("offset %zu: a complete message header of type %u, not 2: the "
                                "tosser takes the packet as bad and sets it aside",
                                at, load16(bytesAt(data, at))));
      return;
    }
    PackedMessageView m;
    // Saved before `at` moves on, since the report names a message by where its header starts.
    m.offset = at;
    m.header = decodePackedHeader(bytesAt(data, at));
    at += kPackedHeaderSize;
    const char* field = nullptr;
    // The strings must be taken in file order, to-name before from-name. The chain stops at the
    // first one the file ends in, and `field` then names it; the later ones stay empty.
    if (!takeString(data, at, m.date)) field = "date";
    else if (!takeString(data, at, m.toName)) field = "to-name";
    else if (!takeString(data, at, m.fromName)) field = "from-name";
    else if (!takeString(data, at, m.subject)) field = "subject";
    else if (!takeString(data, at, m.text)) field = "text";
    if (field != nullptr) {
      m.complete = false;
      // The message is not in the list yet, so size() + 1 is its number counted from 1, the same
      // number the text report gives it.
      v.findings.problem(format("message %zu (offset %zu) is cut short by the end of the file "
                                "in its %s",
                                v.messages.size() + 1, m.offset, field));
      // The partial message is kept, so the report still shows the strings that were there, marked
      // as cut short.
      v.messages.push_back(std::move(m));
      return;
    }
    v.messages.push_back(std::move(m));
  }
}

// A stored month of 2 prints as 03. Nothing is range-checked: odd values from a damaged header
// appear as they stand.
std::string dateText(const PacketView& v) {
  // The month is counted from 0 in packet headers.
  return format("%04u-%02u-%02u %02u:%02u:%02u", v.year, v.month + 1u, v.day, v.hour, v.minute,
                v.second);
}

}  // namespace

// "?" is returned just for a value that none of the cases names.
const char* headerFormName(PacketHeaderForm form) {
  switch (form) {
    case PacketHeaderForm::kTypeTwoPlus: return "type 2+";
    case PacketHeaderForm::kFsc0045: return "FSC-0045 (type 2.2)";
    case PacketHeaderForm::kPlainZoneAt34: return "plain type 2, zone at 34 by product code";
    case PacketHeaderForm::kPlainZoneAt46: return "plain type 2, zone at 46 by product code";
    case PacketHeaderForm::kPlain: return "plain type 2, zone not given";
  }
  return "?";
}

PacketView inspectPacket(const std::string& file) {
  PacketView v;
  v.file = file;
  std::string data;
  if (!readFileBytes(file, data, v.findings)) return v;
  v.size = data.size();
  if (data.size() < kPacketHeaderSize) {
    // fail() rather than problem(): without a full header there is nothing to show, so the exit
    // code is 2. It also guards the fixed offsets read below.
    v.findings.fail(format("the packet header is cut short: %zu of %zu bytes", data.size(),
                           kPacketHeaderSize));
    return v;
  }
  v.headerRead = true;
  const unsigned char* h = bytesAt(data, 0);
  v.packetVersion = load16(h + 18);
  v.origin = decodePacketOrigin(h);
  // The destination is decoded by the form found for the origin, so the origin has to come first.
  v.destination = decodePacketDestination(h, v.origin.form);
  v.productCode = h[24];
  v.capWord = load16(h + 44);
  if (v.origin.form != PacketHeaderForm::kFsc0045) {
    v.hasDate = true;
    v.year = load16(h + 4);
    v.month = load16(h + 6);
    v.day = load16(h + 8);
    v.hour = load16(h + 10);
    v.minute = load16(h + 12);
    v.second = load16(h + 14);
  }
  // Checked after the header fields are filled in, so a packet of another version still shows its
  // header, with an empty message list and exit code 1.
  if (!packetHeaderValid(h, data.size())) {
    v.findings.problem(format("packet version %u, not 2: the tosser takes the packet as bad and "
                              "reads none of its messages",
                              v.packetVersion));
    return v;
  }
  readMessages(data, v);
  return v;
}

// Strings taken from the file go through displayBytes or displayLines before they reach the
// terminal. The password itself is not printed, just whether there is one.
void renderPacketText(const PacketView& v, TextReport& out) {
  out.line("Packet " + displayBytes(v.file) + format(" (%zu bytes)", v.size));
  if (v.headerRead) {
    const std::string zoneNote = v.origin.zoneUnknown ? " (zone not in the header)" : "";
    out.line(format("  Form:         %s, packet version %u", headerFormName(v.origin.form),
                    v.packetVersion));
    out.line("  Origin:       " + displayBytes(fullAddress(v.origin.address)) + zoneNote);
    out.line("  Destination:  " + displayBytes(fullAddress(v.destination)));
    if (v.hasDate) out.line("  Date:         " + dateText(v));
    out.line(std::string("  Password:     ") + (v.origin.password.empty() ? "none" : "present"));
    out.line(format("  Product code: 0x%02X, capability word 0x%04X", v.productCode, v.capWord));
    out.line(format("  Messages:     %zu", v.messages.size()));
  }
  size_t n = 0;
  for (const auto& m : v.messages) {
    ++n;
    out.line("");
    out.line(format("Message %zu at offset %zu%s", n, m.offset,
                    m.complete ? "" : " (cut short)"));
    out.line(format("  Type %u, from %u/%u to %u/%u, cost %u", m.header.msgType,
                    m.header.origNet, m.header.origNode, m.header.destNet, m.header.destNode,
                    m.header.cost));
    out.line(format("  Attributes: 0x%04X ", m.header.attribute) +
             joinWords(ftsAttributeWords(m.header.attribute)));
    out.line("  Date:       " + displayBytes(m.date));
    out.line("  From:       " + displayBytes(m.fromName));
    out.line("  To:         " + displayBytes(m.toName));
    out.line("  Subject:    " + displayBytes(m.subject));
    // Counts the raw bytes of the text; the lines below it can be longer or shorter, as control
    // bytes take two characters and line ends are dropped.
    out.line(format("  Text, %zu bytes:", m.text.size()));
    for (const auto& line : displayLines(m.text)) out.line("    " + line);
  }
  out.findings(v.findings);
}

// Strings go out as raw bytes here, without displayBytes, because the JSON writer does its own
// escaping. "header" is left out when it could not be read, while "messages" is always there, if
// need be as an empty array.
void writePacketJson(const PacketView& v, JsonWriter& json) {
  json.beginObject();
  json.field("file", v.file);
  // The casts to int64_t are needed: another integer type would fit the int64_t and the bool
  // overload of field() equally well and not compile.
  json.field("bytes", static_cast<int64_t>(v.size));
  if (v.headerRead) {
    json.key("header");
    json.beginObject();
    json.field("form", headerFormName(v.origin.form));
    json.field("packetVersion", int64_t{v.packetVersion});
    json.field("origin", fullAddress(v.origin.address));
    json.field("originZoneGiven", !v.origin.zoneUnknown);
    json.field("destination", fullAddress(v.destination));
    if (v.hasDate) json.field("date", dateText(v));
    json.field("passwordPresent", !v.origin.password.empty());
    json.field("productCode", int64_t{v.productCode});
    json.field("capabilityWord", int64_t{v.capWord});
    json.endObject();
  }
  json.key("messages");
  json.beginArray();
  for (const auto& m : v.messages) {
    json.beginObject();
    json.field("offset", static_cast<int64_t>(m.offset));
    json.field("complete", m.complete);
    json.field("type", int64_t{m.header.msgType});
    json.field("origNet", int64_t{m.header.origNet});
    json.field("origNode", int64_t{m.header.origNode});
    json.field("destNet", int64_t{m.header.destNet});
    json.field("destNode", int64_t{m.header.destNode});
    json.field("attribute", int64_t{m.header.attribute});
    json.stringArray("attributes", ftsAttributeWords(m.header.attribute));
    json.field("cost", int64_t{m.header.cost});
    json.field("date", m.date);
    json.field("to", m.toName);
    json.field("from", m.fromName);
    json.field("subject", m.subject);
    json.field("text", m.text);
    json.endObject();
  }
  json.endArray();
  v.findings.writeJson(json);
  json.endObject();
}

}  // namespace vorlan::show
