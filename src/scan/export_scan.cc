/*
 * Finds local echomail that waits in the message base and forwards it to the nodes of its area.
 * scanOutbound takes record numbers from ECHOMAIL.BBS when it can open that list and walks all
 * headers otherwise; both ways lead to exportRecord, which filters the header, finds the area and
 * loads the text for exportLoaded. Headers are marked as sent by a callback once the forwarded
 * mail is secured. Until then exportScanState.markWaiting remembers the records, so that one scan
 * does not export a message twice.
 */
#include "scan/export_scan.h"

#include <string>

#include "common/current_message.h"
#include "common/log.h"
#include "common/run_summary.h"
#include "config/settings.h"
#include "dupes/dupe_database.h"
#include "msgbase/base_spelling.h"
#include "msgbase/message_base.h"
#include "msgbase/hudson_records.h"
#include "outbound/forwarded_mail.h"
#include "outbound/forwarding.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/module_state.h"
#include "scan/export_text.h"
#include "scan/local_message.h"

namespace vorlan {

ExportScanState exportScanState;

namespace {
// The object is there for its constructor, which registers the reset that gives a new run an empty
// state.
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "export scan", [] { exportScanState = ExportScanState(); });
}  // namespace

namespace {

using platform::consoleLineEnd;
using platform::consoleWrite;
using platform::consoleWriteNumber;

constexpr int kReadPastEnd = 100;

// Why a header is not exported now, or nullptr when it is to be exported.
const char* skipReason(const MessageHeader& h) {
  // The first match is the one shown, so a deleted message that was also sent reads as deleted.
  if ((h.messageAttributes & kAttrDeleted) != 0) return "(deleted)";
  if ((h.netAttributes & kNetAttrSent) != 0) return "(already sent)";
  if ((h.messageAttributes & kAttrLocal) == 0) return "(not a local message)";
  if ((h.messageAttributes & kAttrEchoWaiting) == 0) return "(not an echomail message)";
  return nullptr;
}

// PID, tear and origin lines; false when they do not fit the buffer.
bool completeLines(const AreaRecord& area) {
  if (settings.PIDKLUDGE && !addPidKludge()) return false;
  // Runs after the PID line has been added, so the offsets it finds fit the buffer as it now
  // stands.
  findTearAndOrigin();
  if (CurrentMessage.tearOffset == 0) consoleWrite("(no tear line) ");
  if (CurrentMessage.originOffset == 0) {
    consoleWrite("(no origin line) ");
    // front() needs at least one node; exportLoaded has already turned away areas without any.
    if (!addOriginLine(matchAka(area.nodes.front()->address))) return false;
  }
  if ((settings.RETEAR || settings.STRIPTEAR) && !replaceTearLine()) return false;
  return true;
}

// Sent, no longer waiting; with MULTI from the record as it is on disk now,
// so that another program's changes since it was read are kept.
void markHandled(uint16_t record, MessageHeader header) {
  // The lock covers both the reading and the writing back, so that a change by another program
  // cannot fall between them and be lost.
  lockMessageInfo();
  if (messageBase.multi) {
    if (int e = readHeader(record, header); e != 0) {
      platform::ioStop(e, "reading MSGHDR.BBS");
    }
  }
  header.netAttributes |= kNetAttrSent;
  header.messageAttributes &= static_cast<uint8_t>(~kAttrEchoWaiting);
  writeHeader(record, header);
  unlockMessageInfo();
}

// It stays waiting, so every export scan tries it again and says so.
void reportTooLarge(const MessageHeader& header, const AreaRecord& area, uint32_t textBytes) {
  consoleWrite("(message too large)");
  consoleLineEnd();
  logLine("Local message #" + std::to_string(header.messageNumber) + " for " + area.tag +
          " is too large (" + std::to_string(textBytes) + " bytes), not exported");
}

void exportLoaded(uint16_t record, const MessageHeader& header, AreaRecord& area) {
  if (area.nodes.empty()) return;  // nobody to send to: it stays waiting
  if (!completeLines(area)) {
    reportTooLarge(header, area, messageTextEnd() - CurrentMessage.bodyOffset);
    return;
  }
  // A duplicate is not forwarded but still gets marked below; otherwise it would stay waiting and
  // come up again in every scan.
  if (checkDuplicate(area.dupeArea)) {
    consoleWrite("(duplicate message) ");
  } else {
    forwardMessage(area, true);
    ++runSummary.exported;
    ++areaTally(area.tag).exported;
  }
  // Marked sent only once its packets are on disk: a stop before leaves it
  // waiting for the next run.
  exportScanState.markWaiting.insert(record);
  // Record and header are captured by value because the callback may run after this function has
  // returned. The insert comes before it, so the erase inside finds its entry even if the callback
  // runs at once.
  afterForwardedMailSecured([record, header] {
    markHandled(record, header);
    exportScanState.markWaiting.erase(record);
  });
  confirmDupeEntry();
  // Comes last, so that the callback for this message is already registered if the mail is secured
  // now.
  secureForwardedMailIfDue();
}

std::string echomailListName() { return baseFileName("ECHOMAIL.BBS"); }

void scanListed(platform::File& list) {
  consoleWrite("Using ECHOMAIL.BBS to scan outbound messages");
  consoleLineEnd();
  std::string words;
  int64_t size = 0;
  int e = list.size(&size);
  if (e == 0) {
    words.resize(static_cast<size_t>(size));
    e = list.readExact(words.data(), words.size());
  }
  if (e != 0) platform::ioStop(e, "reading ECHOMAIL.BBS");
  if ((e = list.close()) != 0) platform::ioStop(e, "closing ECHOMAIL.BBS");
  // An odd last byte is no word.
  for (size_t i = 0; i + 1 < words.size(); i += 2) {
    // The low byte comes first: bytes 0x34 0x12 make record 0x1234. Without the unsigned casts a
    // byte of 0x80 or more could turn negative and spoil the other half.
    uint16_t record = static_cast<uint16_t>(static_cast<unsigned char>(words[i]) |
                                            static_cast<unsigned char>(words[i + 1]) << 8);
    exportRecord(record, true);
  }
  words.clear();
  words.shrink_to_fit();
  // The list may go only after the mail is secured; if the program stops before that, the list is
  // still there for the next run.
  secureForwardedMail();
  if ((e = platform::deleteFile(echomailListName())) != 0) {
    platform::ioStop(e, "deleting ECHOMAIL.BBS");
  }
}

void scanWholeBase() {
  consoleWrite("Scanning message base for outbound messages");
  consoleLineEnd();
  // The count is taken once, so messages added during the scan are left for a later one.
  const uint32_t count = headerCount();
  for (uint32_t r = 0; r < count; ++r) {
    if (r % 100 == 0) {
      consoleWriteNumber(r);
      // A CR without a line feed lets the next output overwrite the progress number.
      consoleWrite("\r");
    }
    exportRecord(static_cast<uint16_t>(r), false);
  }
  secureForwardedMail();
}

}  // namespace

// The first area in table order wins when several share a board. The table keeps ownership of the
// result.
AreaRecord* findAreaByBoard(uint16_t board) {
  for (const auto& area : tables.areas) {
    if (area->board == board) return area.get();
  }
  return nullptr;
}

// Nothing is returned to the caller: a header that cannot be read is reported on the console and
// the scan goes on with the next record. verbose adds a line for skipped records, which is used
// for the listed ones and would flood the console in a full scan.
void exportRecord(uint16_t record, bool verbose) {
  MessageHeader header;
  if (int result = readHeader(record, header); result != 0) {
    consoleWrite("\rRecord #");
    consoleWriteNumber(record);
    consoleWrite(": ");
    if (result == kReadPastEnd) {
      consoleWrite("record number out of range");
    } else {
      consoleWrite("I/O error #");
      consoleWriteNumber(result);
    }
    consoleLineEnd();
    return;
  }
  // Only this copy gets the bit, which makes skipReason pass over a record that was handled but is
  // not yet marked on disk. A record listed twice is caught this way.
  if (exportScanState.markWaiting.count(record) != 0) header.netAttributes |= kNetAttrSent;
  if (const char* reason = skipReason(header); reason != nullptr) {
    if (!verbose) return;
    consoleWrite("\r ");
    consoleWriteNumber(header.messageNumber);
    consoleWrite(": ");
    consoleWrite(reason);
    consoleLineEnd();
    return;
  }
  consoleWrite("\r ");
  consoleWriteNumber(header.messageNumber);
  consoleWrite(": ");
  AreaRecord* area = findAreaByBoard(header.board);
  if (area == nullptr) {
    // No line end: the next record's output begins with CR and overwrites it.
    consoleWrite("(No area listed for board #");
    consoleWriteNumber(header.board);
    consoleWrite(")");
    return;
  }
  consoleWrite(area->tag);
  consoleWrite(" ");
  uint32_t textBytes = 0;
  // Only a loaded message can end up marked as sent; in the other two cases the header stays as it
  // is.
  switch (loadLocalMessage(header, *area, &textBytes)) {
    case LoadResult::kLoaded:
      exportLoaded(record, header, *area);
      break;
    case LoadResult::kTooLarge:
      reportTooLarge(header, *area, textBytes);
      break;
    case LoadResult::kTextMissing:
      consoleWrite("(text missing from MSGTXT.BBS)");
      break;
  }
  consoleLineEnd();
}

void scanOutbound() {
  // With both options set the scan still runs; inboundOnly alone turns it off.
  if (options.inboundOnly && !options.outboundOnly) return;
  exportScanState = ExportScanState{};
  platform::File list;
  // Any failure to open the list, not only its absence, leads to the full scan.
  if (list.open(echomailListName(), platform::OpenMode::kRead) == 0) {
    scanListed(list);
  } else {
    scanWholeBase();
  }
  consoleLineEnd();
}

}  // namespace vorlan
