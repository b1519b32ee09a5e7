// Completing a base that a killed or stopped run left behind. A message is
// written text first, then its header, then its two index records, and
// without MULTI MSGINFO.BBS only every 100 messages: a run that dies in
// between leaves a header without index records, or counts that lag behind
// the headers; a write that a full disk cut short leaves part of a record at
// the end of a file. The whole headers are the last word on what was stored:
// the parts are cut off, index records beyond the headers dropped, and the
// rest made whole from the headers before anything is added; otherwise the
// next message would take a number twice or leave a hole in the parallel
// files.
#include <algorithm>

#include "msgbase/message_base.h"
#include "msgbase/message_base_io.h"
#include "platform/exit.h"

namespace vorlan {
namespace {

using msgbase_io::cutToRecords;
using msgbase_io::wholeRecords;
using msgbase_io::writeRecord;

MessageHeader headerAt(uint32_t record) {
  MessageHeader h;
  if (int e = readHeader(static_cast<uint16_t>(record), h)) platform::ioStop(e, "reading MSGHDR.BBS");
  return h;
}

uint32_t cutTornRecord(platform::File& file, uint32_t recordSize, std::string_view what) {
  const uint32_t whole = wholeRecords(file, recordSize, what);
  cutToRecords(file, whole, recordSize, what);
  return whole;
}

void completeIndexes(uint32_t headers) {
  MessageBase& mb = messageBase;
  unsigned char raw[kMessageHeaderSize];
  for (uint32_t r = wholeRecords(mb.indexFile, kMessageIndexSize, "reading MSGIDX.BBS"); r < headers; ++r) {
    const MessageHeader h = headerAt(r);
    encodeMessageIndex(MessageIndexEntry{h.messageNumber, h.board}, raw);
    writeRecord(mb.indexFile, r, kMessageIndexSize, raw, "writing MSGIDX.BBS");
  }
  for (uint32_t r = wholeRecords(mb.toIndexFile, kToIndexSize, "reading MSGTOIDX.BBS"); r < headers; ++r) {
    encodeToIndex(ToIndexEntry{headerAt(r).toName}, raw);
    writeRecord(mb.toIndexFile, r, kToIndexSize, raw, "writing MSGTOIDX.BBS");
  }
}

// Messages are numbered highMessage + 1, + 2, ... as they are appended, so
// those MSGINFO.BBS does not know yet are the run at the end numbered on from
// highMessage. Anything else at the end is no message of ours cut off, and
// is left for the sysop's tools.
void countUnknownHeaders(uint32_t headers) {
  MessageInfo& info = messageBase.info;
  const int16_t known = static_cast<int16_t>(std::min<uint16_t>(info.highMessage, kHighestMessageNumber));
  uint32_t first = headers;
  while (first > 0 && headerAt(first - 1).messageNumber > known) --first;
  if (first == headers) return;
  for (uint32_t r = first; r < headers; ++r) {
    const MessageHeader h = headerAt(r);
    if (h.messageNumber != known + 1 + static_cast<int32_t>(r - first) || info.boardCount(h.board) == nullptr) {
      return;
    }
  }
  for (uint32_t r = first; r < headers; ++r) {
    const MessageHeader h = headerAt(r);
    info.highMessage = static_cast<uint16_t>(h.messageNumber);
    if (h.messageAttributes & kAttrDeleted) continue;
    if (info.lowMessage == 0) info.lowMessage = info.highMessage;
    if (info.totalMessages != 0xFFFF) ++info.totalMessages;
    if (uint16_t* count = info.boardCount(h.board); *count != 0xFFFF) ++*count;
  }
  msgbase_io::writeInfo();
}

}  // namespace

void recoverMessageBase() {
  MessageBase& mb = messageBase;
  const uint32_t headers =
      std::min(cutTornRecord(mb.headerFile, kMessageHeaderSize, "truncating MSGHDR.BBS"), kMaxHeaderRecords);
  cutToRecords(mb.indexFile, headers, kMessageIndexSize, "truncating MSGIDX.BBS");
  cutToRecords(mb.toIndexFile, headers, kToIndexSize, "truncating MSGTOIDX.BBS");
  cutTornRecord(mb.textFile, kTextBlockSize, "truncating MSGTXT.BBS");
  completeIndexes(headers);
  countUnknownHeaders(headers);
}

}  // namespace vorlan
