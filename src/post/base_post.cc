/*
 * Posts one message into the message base and, for an echo area, lists it for the export.
 * postToBase finds the area, builds the text once to measure it and refuses what does not fit
 * before the base is opened. It then fills the header and writes the text and the list entry
 * between beginMessage and finishMessage, because both need the record number that beginMessage
 * assigns. Settings, area tables and the open base are shared globals, and the configuration must
 * be loaded first.
 */
#include "post/base_post.h"

#include <algorithm>
#include <vector>

#include "config/settings.h"
#include "config/tables.h"
#include "msgbase/base_spelling.h"
#include "msgbase/message_base.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/standard_streams.h"
#include "post/post_text.h"
#include "scan/export_scan.h"
#include "scan/local_message.h"

namespace vorlan {
namespace {

// What the export scan puts in front of the text: the date, the three header
// strings with their NULs and the AREA: line.
constexpr uint32_t kExportDateSize = 20;

// Words are stored low byte first: the bytes 04 01 give 0x0104. A single byte left at the end is
// ignored.
std::vector<uint16_t> decodeWords(const std::string& bytes) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    words.push_back(static_cast<uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return words;
}

void putWord(std::string& out, uint16_t w) {
  out.push_back(static_cast<char>(w & 0xFF));
  out.push_back(static_cast<char>(w >> 8));
}

// A board number takes precedence over the tag and may give null without an error, since a board
// that no area names can still take a local message. Callers must therefore test *error, not the
// pointer, to recognize a refusal.
const AreaRecord* findStoredArea(const PostOptions& o, std::string* error) {
  if (o.board != 0) return findAreaByBoard(static_cast<uint16_t>(o.board));
  AreaRecord* area = findArea(o.areaTag);
  if (area == nullptr) {
    *error = "no area " + o.areaTag + " in " + settings.areasFileName;
  } else if (area->board == 0) {
    *error = "area " + area->tag + " is passed through (board 0), not stored: nothing can be posted into it";
    area = nullptr;
  }
  return area;
}

// An area with nodes uses the address matchAka gives for its first node. Otherwise the first
// configured address serves, or a default one when none is configured.
NetAddress ownAddressFor(const AreaRecord* area) {
  if (area != nullptr && !area->nodes.empty()) return matchAka(area->nodes.front()->address);
  return tables.akas.empty() ? NetAddress() : tables.akas.front()->address;
}

int failed(const std::string& text) {
  platform::errorLine("vlpost: " + text);
  return 1;
}

}  // namespace

void listForExport(uint16_t record) {
  // In the spelling of the base's own files, as an editor that finds it will.
  const std::string name = settings.QUICKBBSPATH + baseFileSpelling("ECHOMAIL.BBS");
  std::string bytes;
  int e = platform::readWholeFile(name, &bytes);
  // A missing file counts as an empty list; any other read error goes to ioStop, so that an
  // unreadable list is not replaced by a short one.
  const bool missing = e == platform::kFileNotFound;
  if (missing) {
    bytes.clear();
  } else if (e != 0) {
    platform::ioStop(e, "reading " + name);
  }
  std::vector<uint16_t> words = decodeWords(bytes);
  // Appending needs an even length, since after a stray byte the new word would be split across
  // two. The strict comparison also keeps a record already listed from being added twice. An empty
  // list qualifies, because all_of holds for an empty range.
  const bool appendable = bytes.size() % 2 == 0 &&
                          std::all_of(words.begin(), words.end(), [&](uint16_t w) { return w < record; });
  std::string out;
  platform::File f;
  if (appendable) {
    // A crash leaves the list as it was or with the new word whole.
    putWord(out, record);
    e = f.open(name, missing ? platform::OpenMode::kCreate : platform::OpenMode::kAppend);
  } else {
    words.push_back(record);
    // unique removes only neighbouring duplicates, so the sort has to come first: {2, 2, 7} with 4
    // added becomes {2, 2, 4, 7}, then {2, 4, 7}.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    for (uint16_t w : words) putWord(out, w);
    e = f.open(name, platform::OpenMode::kCreate);
  }
  if (e != 0) platform::ioStop(e, "opening " + name);
  if ((e = f.write(out)) != 0) platform::ioStop(e, "writing " + name);
  if ((e = f.close()) != 0) platform::ioStop(e, "closing " + name);
}

// Subtracts from the export's buffer what stands before the text. Each string counts at most its
// field width plus a NUL; the 5 is "AREA:" and the final 1 its CR. The values are unsigned, so
// both subtractions are guarded: a buffer no larger than the reserve gives 0 instead of wrapping
// to a huge limit.
uint32_t exportableTextLimit(const PostOptions& o, std::string_view areaTag) {
  auto field = [](const std::string& s, size_t width) {
    return static_cast<uint32_t>(std::min(s.size(), width) + 1);
  };
  const uint32_t front = kExportDateSize + field(o.toName, kNameWidth) + field(o.fromName, kNameWidth) +
                         field(o.subject, kSubjectWidth) + 5 + static_cast<uint32_t>(areaTag.size()) + 1;
  const uint32_t reading = settings.MSGBUFSIZE > kExportReserve ? settings.MSGBUFSIZE - kExportReserve : 0;
  return reading > front ? reading - front : 0;
}

int postToBase(const PostOptions& o, const std::string& body) {
  std::string error;
  const AreaRecord* area = findStoredArea(o, &error);
  if (!error.empty()) return failed(error);
  const uint16_t board = area != nullptr ? area->board : static_cast<uint16_t>(o.board);
  // Only an area with nodes is exported; on any other board the message is
  // local, as a BBS editor writes it there.
  const bool echomail = area != nullptr && !area->nodes.empty();
  const NetAddress own = ownAddressFor(area);

  // The real serial depends on the record number, which is unknown until beginMessage, so 0 is
  // used for measuring. The result holds for the final text only while both serials print at the
  // same width.
  const size_t textSize = echomailText(o, own, body, 0).size();
  const uint32_t room = kTextReserveBlocks * kTextBlockCapacity;
  if (textSize > room) {
    return failed("the text is " + std::to_string(textSize) + " bytes; a message takes at most " +
                  std::to_string(room));
  }
  // echomail implies a non-null area, so the tag can be read here.
  if (echomail && textSize > exportableTextLimit(o, area->tag)) {
    return failed("the text is " + std::to_string(textSize) + " bytes; with MSGBUFSIZE " +
                  std::to_string(settings.MSGBUFSIZE) + " the export takes at most " +
                  std::to_string(exportableTextLimit(o, area->tag)));
  }

  openMessageBase();
  // From here on the base is open, and each refusal has to close it before returning.
  switch (beginMessage(board, o.toName, o.fromName, o.subject, o.isPrivate)) {
    case BeginResult::kStarted:
      break;
    case BeginResult::kBaseFull:
      closeMessageBase();
      return failed("the message base in \"" + settings.QUICKBBSPATH + "\" is full; pack it first");
    case BeginResult::kBadBoard:
    case BeginResult::kAlreadyWriting:
      closeMessageBase();
      return failed("board " + std::to_string(board) + " cannot take a message");
  }
  MessageBase& mb = messageBase;
  // A reference into the shared base, not a copy: the changes below apply directly to the header
  // of the message being written.
  MessageHeader& h = mb.currentHeader;
  if (echomail) h.messageAttributes |= kAttrEchoWaiting;
  // Editors write the date and time with leading zeros, not blanks.
  std::replace(h.postDate.begin(), h.postDate.end(), ' ', '0');
  std::replace(h.postTime.begin(), h.postTime.end(), ' ', '0');
  h.origZone = h.destZone = static_cast<uint8_t>(own.zone);
  // Origin and destination both carry our own address.
  h.origNet = h.destNet = own.net;
  h.origNode = h.destNode = own.node;
  const uint16_t record = mb.headerRecord;
  // Copied while the header is current, because it is printed only after the base has been closed.
  const int number = h.messageNumber;
  appendText(echomailText(o, own, body, msgidSerial(record)));
  // Under the lock beginMessage took, as a BBS editor does it: no other
  // writer on the base adds a message or rewrites the list in between.
  if (echomail) listForExport(record);
  finishMessage();
  closeMessageBase();

  platform::consoleWrite("Message #" + std::to_string(number) + " on board " + std::to_string(board));
  if (area != nullptr) platform::consoleWrite(" (" + area->tag + ")");
  platform::consoleWrite(echomail ? ", listed in ECHOMAIL.BBS for the export" : ", a local message");
  platform::consoleLineEnd();
  return 0;
}

}  // namespace vorlan
