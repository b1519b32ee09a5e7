/*
 * Decides where the message in CurrentMessage goes, and feeds stored *.MSG files back through the
 * same decision. tossMessage finds the AREA: line and the control lines at the end of the text,
 * then tries its rules in a fixed order; the first that applies stores or drops the message and
 * returns. Its *.MSG files are written through storeMessageFile, which notes a refused store in
 * tossing.storeFailed. Whoever holds the source file must call beginTossing before tossMessage and
 * ask tossingFailed after it, as retossMessageFile does before it gives up its file.
 */
#include "inbound/echomail_tossing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/current_message.h"
#include "common/log.h"
#include "common/run_summary.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "formats/header_fields.h"
#include "formats/message_attributes.h"
#include "formats/message_numbers.h"
#include "formats/text_fields.h"
#include "inbound/message_files.h"
#include "inbound/oversized_messages.h"
#include "msgbase/message_base.h"
#include "outbound/forwarded_mail.h"
#include "outbound/forwarding.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/module_state.h"

namespace vorlan {

TossingState tossing;

void resetTossing() { tossing = TossingState(); }

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "tossing", resetTossing);
}  // namespace
// Clears the mark alone: fullBoards and tooLargeLogged have to outlast a single message, or their
// log lines would be repeated.
void beginTossing() { tossing.storeFailed = false; }
bool tossingFailed() { return tossing.storeFailed; }

namespace {

constexpr std::string_view kAreaPrefix = "AREA:";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The tag of an AREA: line: what follows the colon, less one blank unless
// STRICT keeps it.
std::string areaTagOf(std::string_view line) {
  // The caller has to check for the prefix first, since substr throws on a line shorter than it.
  // "AREA: TEST" gives "TEST", but " TEST" under STRICT.
  std::string_view tag = line.substr(kAreaPrefix.size());
  if (!settings.STRICT && !tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
  return std::string(tag);
}

// An offset of 0 counts as "no such line". With no origin line, a tear line at 420 and the body at
// 180, the result is 420.
uint16_t firstNonZero(uint16_t a, uint16_t b, uint16_t c = 0, uint16_t d = 0) {
  for (uint16_t v : {a, b, c, d}) {
    if (v != 0) return v;
  }
  return 0;
}

// The message keeps its AREA: line, so a later run can toss it once the area
// is known or the board has room again.
}  // namespace

std::string echomailTagForLog() {
  std::string line;
  uint16_t position = CurrentMessage.bodyOffset;
  while (!readLine(position, line)) {
    if (line.empty() || line[0] == '\x01') continue;
    // The first ordinary line decides: an AREA: further down is plain text and makes no echomail.
    if (!startsWith(line, kAreaPrefix)) break;
    std::string tag = areaTagOf(line).substr(0, 40);
    for (char& c : tag) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return tag;
  }
  return "";
}

void storeAsNetmail() { storeMessageFile(settings.MAILPATH, netmailNumber, false); }

// tossMessage has already moved bodyOffset past the AREA: line, so writeMessageFile takes the
// origin from origNet and origNode and not from origAddress. Both are lent the link's address for
// the one store and then put back.
void storeUntilThereIsRoom() {
  CurrentMessageState& m = CurrentMessage;
  NetAddress link = m.origAddress;
  pointToPointNet(link);
  const uint16_t net = m.origNet, node = m.origNode;
  m.origNet = link.net;
  m.origNode = link.node;
  storeAsNetmail();
  m.origNet = net;
  m.origNode = node;
}

uint16_t storeMessageFile(const std::string& directory, uint16_t& counter, bool continueCopy,
                          uint32_t* textBytes) {
  // A message from outside never keeps these when it is stored as a file:
  // with them it would pass for one of this system's own file attaches.
  CurrentMessage.attribute =
      static_cast<uint16_t>(CurrentMessage.attribute & ~(kMsgLocal | kMsgSent));
  const uint16_t number = writeMessageFile(directory, counter, continueCopy, textBytes);
  // Set here and cleared only by beginTossing or a reset, so a later store that succeeds does not
  // hide an earlier failure of the same toss.
  if (number == 0) tossing.storeFailed = true;
  return number;
}

// Expects the header strings, the text and origAddress to be in place. The rules run as netmail,
// unknown area, SECURE, full base, duplicate, then store and forward. Each of the first five
// returns, so only a message that passes them all is counted in the area's tally.
void tossMessage() {
  CurrentMessageState& m = CurrentMessage;

  bool echomail = false;
  std::string line;
  uint16_t position = m.bodyOffset;
  for (;;) {
    // Kept because readLine moves position on, while areaLineOffset needs the start of the line.
    const uint16_t start = position;
    if (readLine(position, line)) break;
    if (line.empty() || line[0] == '\x01') continue;
    if (startsWith(line, kAreaPrefix)) {
      echomail = true;
      platform::consoleWrite(areaTagOf(line) + " ");
      m.areaLineOffset = start;
      m.bodyOffset = position;
      const uint16_t next = position;
      // One empty line after the AREA: line is swallowed too. For "AREA:TEST", an empty line and
      // "Hi", starting at 100, areaLineOffset is 100 and bodyOffset becomes 111 instead of 110.
      if (!readLine(position, line) && line.empty()) m.bodyOffset = position;
      else position = next;
    }
    break;
  }

  findTearAndOrigin();
  // The search begins at the origin line, or else the tear line, so that a SEEN-BY: quoted in the
  // text above it is not taken for the real one. The body is the start only when neither was
  // found.
  m.seenByOffset = findLine(firstNonZero(m.originOffset, m.tearOffset, m.bodyOffset), "SEEN-BY:");
  m.pathOffset =
      findLine(firstNonZero(m.seenByOffset, m.originOffset, m.tearOffset, m.bodyOffset), "\x01PATH:");

  if (!echomail) {
    ++runSummary.netmail;
    storeMessageFile(settings.MAILPATH, netmailNumber, false);
    return;
  }

  // Read again, because the look at the line after AREA: has overwritten line.
  position = m.areaLineOffset;
  readLine(position, line);
  std::string tag = areaTagOf(line);
  upperCase(tag);
  AreaRecord* area = findArea(tag);
  if (area == nullptr) {
    platform::consoleWrite("(area not found) ");
    noteSetAside(SetAsideReason::kUnknownArea, tag, m.origAddress, settings.MAILPATH);
    storeAsNetmail();
    return;
  }

  // An area without nodes leaves the zone guessed from the packet header.
  if (m.zoneUnknown && !area->nodes.empty()) {
    // Must be settled before the SECURE check, which compares origAddress with the area's nodes.
    m.origAddress.zone = area->nodes.front()->address.zone;
    m.origAddress.domain = area->nodes.front()->address.domain;
  }

  // none_of is true for an empty list, so under SECURE an area without nodes turns every message
  // away.
  if (settings.SECURE &&
      std::none_of(area->nodes.begin(), area->nodes.end(),
                   [&](const NodeRecord* n) { return sameAddress(n->address, m.origAddress); })) {
    platform::consoleWrite("(Security violation!) ");
    noteSetAside(SetAsideReason::kSecurity, area->tag, m.origAddress, settings.HOLDPATH);
    // HOLDPATH and DUPPATH are numbered from the same counter, so their files form one sequence.
    storeMessageFile(settings.HOLDPATH, badMessageNumber, false);
    return;
  }

  // Board 0 means that nothing is stored here; such an area goes on to the dupe check and
  // forwarding however full the base is.
  if (area->board != 0 && !messageBaseHasRoom()) {
    // Set aside before the dupe check and the forwarding: the run that finds
    // room again (after the base has been packed) stores, records and
    // forwards it, once. Recorded now, it would be a duplicate then.
    if (tossing.fullBoards.insert(area->board).second) {
      logLine("Message base is full, messages for board " + std::to_string(area->board) +
              " wait in the netmail directory until it has been packed");
    }
    platform::consoleWrite("(message base full) ");
    noteSetAside(SetAsideReason::kBaseFull, area->tag, m.origAddress, settings.MAILPATH);
    storeUntilThereIsRoom();
    return;
  }

  if (checkDuplicate(area->dupeArea)) {
    platform::consoleWrite("(duplicate message) ");
    noteSetAside(SetAsideReason::kDuplicate, area->tag, m.origAddress, settings.DUPPATH,
                 options.dupesToDupPath);
    // Without the option a duplicate is stored nowhere. That is no failure: storeFailed stays
    // false, and a retossed duplicate loses its file as well.
    if (options.dupesToDupPath) storeMessageFile(settings.DUPPATH, badMessageNumber, false);
    return;
  }

  AreaTally& tally = areaTally(area->tag);
  ++tally.tossed;
  if (area->board != 0) {
    storeInBoard(area->board);
    area->tossed = true;
    ++tally.stored;
  }
  forwardMessage(*area, false);
  // Handled to the end: a later stop of the run keeps it as it is.
  confirmStoredMessage();
  confirmDupeEntry();
  secureForwardedMailIfDue();
}

// Rebuilds CurrentMessage from a stored file, as four NUL-ended header strings followed by the
// text, and tosses it. directory must end in its separator, as name is simply appended. A local
// message, a short header, a text too large for the buffer or a first line without a known area
// leaves the file where it is.
void retossMessageFile(const std::string& directory, const std::string& name) {
  CurrentMessageState& m = CurrentMessage;
  const std::string path = directory + name;
  platform::File file;
  if (file.open(path, platform::OpenMode::kRead) != 0) return;

  platform::consoleWrite("\r" + name + ": ");
  unsigned char raw[kStoredHeaderSize];
  size_t got = 0;
  if (int e = file.read(raw, sizeof raw, &got)) platform::ioStop(e, "reading " + path);
  const StoredMessageHeader h = decodeStoredHeader(raw);
  if (got < kStoredHeaderSize || (h.attribute & kMsgLocal) != 0) {
    if (int e = file.close()) platform::ioStop(e, "closing " + path);
    return;
  }

  m.msgType = 2;
  m.origNode = h.origNode;
  m.destNode = h.destNode;
  m.origNet = h.origNet;
  m.destNet = h.destNet;
  m.attribute = h.attribute;
  m.cost = h.cost;
  m.origZone = h.origZone;
  m.destZone = h.destZone;
  m.origAddress = NetAddress{h.origZone, h.origNet, h.origNode, h.origPoint, ""};
  pointNetToPoint(m.origAddress);
  // Makes tossMessage take zone and domain from the area's first node.
  m.zoneUnknown = true;

  uint32_t total = 0;
  bool fits = true;
  // Appends text, cut to width, and a NUL. The extra 1 in the check is the room for that NUL: a
  // name of 36 characters takes 37 bytes. One string that does not fit leaves fits false for good.
  const auto put = [&](const std::string& text, size_t width) {
    const size_t n = std::min(text.size(), width);
    if (total + n + 1 > m.bufferSize) {
      fits = false;
      return;
    }
    std::memcpy(m.MessageBuffer + total, text.data(), n);
    total += static_cast<uint32_t>(n);
    m.MessageBuffer[total++] = 0;
  };
  put(h.dateTime, kDateTextLength);
  m.toOffset = static_cast<uint16_t>(total);
  put(h.toUserName, kUserNameLength);
  m.fromOffset = static_cast<uint16_t>(total);
  put(h.fromUserName, kUserNameLength);
  m.subjectOffset = static_cast<uint16_t>(total);
  put(h.subject, kSubjectLength);
  m.bodyOffset = static_cast<uint16_t>(total);

  size_t textGot = 0;
  const size_t room = fits ? m.bufferSize - total : 0;
  if (room > 0) {
    if (int e = file.read(m.MessageBuffer + total, room, &textGot)) platform::ioStop(e, "reading " + path);
  }
  m.textLength = static_cast<uint16_t>(total + textGot);
  // A read that fills the room exactly may have left text behind, so it counts as too big. With
  // 8192 bytes of buffer and 60 used by the header strings, 8131 bytes of text pass and 8132 do
  // not.
  if (!fits || textGot == room) {
    platform::consoleWrite(" (message too big)");
    platform::consoleLineEnd();
    int64_t fileSize = 0;
    if (int e = file.size(&fileSize)) platform::ioStop(e, "reading " + path);
    logTooLargeLeft(path, static_cast<uint32_t>(fileSize - static_cast<int64_t>(kStoredHeaderSize)));
    if (int e = file.close()) platform::ioStop(e, "closing " + path);
    return;
  }

  bool remove = false;
  m.areaLineOffset = 0;
  m.seenByOffset = 0;
  m.pathOffset = 0;
  const unsigned char* text = m.MessageBuffer + m.bodyOffset;
  // The first line has to end within 255 bytes. Unlike tossMessage, this check skips no empty or
  // kludge lines: AREA: must open the text.
  const size_t look = std::min<size_t>(textGot, 255);
  const void* cr = std::memchr(text, '\r', look);
  if (cr != nullptr) {
    std::string_view first(reinterpret_cast<const char*>(text),
                           static_cast<size_t>(static_cast<const unsigned char*>(cr) - text));
    // Asked before tossing, because tossMessage would store mail for an unknown area as a new file
    // and this one would go: each run would merely renumber it.
    if (startsWith(first, kAreaPrefix) && findArea(areaTagOf(first)) != nullptr) {
      ++runSummary.messagesRead;
      beginTossing();
      tossMessage();
      platform::consoleLineEnd();
      // Stored nowhere else: the file is the only copy left.
      remove = !tossingFailed();
    }
  }
  if (int e = file.close()) platform::ioStop(e, "closing " + path);
  // The path is captured by copy, since the deletion may run after this function has returned.
  if (remove) afterForwardedMailSecured([path] { platform::deleteFile(path); });
}

}  // namespace vorlan
