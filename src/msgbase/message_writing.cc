// Adding a message: header and counts in beginMessage, text in whole blocks,
// the parallel index records in finishMessage.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_base_io.h"
#include "platform/clock.h"

namespace vorlan {
namespace {

using msgbase_io::writeRecord;

// Right-aligned in two characters, as the base has always held them.
std::string twoDigits(int n) {
  n %= 100;
  std::string s(2, ' ');
  s[1] = static_cast<char>('0' + n % 10);
  if (n >= 10) s[0] = static_cast<char>('0' + n / 10);
  return s;
}

void stampNow(MessageHeader& h) {
  platform::DosDateTime now = platform::localNow();
  h.postTime = twoDigits(now.hour) + ":" + twoDigits(now.minute);
  // At midnight the date may have been read just before it turned.
  if (now.hour == 0 && now.minute == 0) now = platform::localNow();
  h.postDate = twoDigits(now.month) + "-" + twoDigits(now.day) + "-" + twoDigits(now.year % 100);
}

// Finished messages between two closings and reopenings of the files.
constexpr uint16_t kMessagesPerFlush = 100;

uint16_t saturatedIncrement(uint16_t v) { return v == 0xFFFF ? v : static_cast<uint16_t>(v + 1); }

// Blocks held before they are written: sixty-four kilobytes of text, of
// one message or of many, in one call.
constexpr size_t kPendingBlocks = 256;

uint32_t pendingBlocks() {
  return static_cast<uint32_t>(messageBase.pendingText.size() / kTextBlockSize);
}

void beforeWrite() {
  if (messageBase.beforeWrite != nullptr) messageBase.beforeWrite();
}

// Writes the pending blocks in one call. The current message's header counts
// its own only once they are in the file; after a failed write the exit
// routine writes them again at the same place.
int putPendingText() {
  MessageBase& mb = messageBase;
  if (mb.pendingText.empty()) return 0;
  beforeWrite();
  const uint32_t blocks = pendingBlocks();
  if (int e = mb.textFile.seek(int64_t{mb.nextBlock} * kTextBlockSize)) return e;
  if (int e = mb.textFile.write(mb.pendingText.data(), mb.pendingText.size())) return e;
  mb.currentHeader.blockCount = static_cast<uint16_t>(mb.currentHeader.blockCount + blocks - mb.heldTextBlocks);
  mb.nextBlock += blocks;
  mb.heldTextBlocks = 0;
  mb.pendingText.clear();
  return 0;
}

int putHeldHeaders() {
  MessageBase& mb = messageBase;
  if (mb.heldHeaders.empty()) return 0;
  beforeWrite();
  if (int e = mb.headerFile.seek(int64_t{mb.heldHeadersFrom} * kMessageHeaderSize)) return e;
  if (int e = mb.headerFile.write(mb.heldHeaders.data(), mb.heldHeaders.size())) return e;
  mb.heldHeaders.clear();
  return 0;
}

void writePendingText() { msgbase_io::check(putPendingText(), "writing MSGTXT.BBS"); }

bool holdsStoredMessages() {
  return messageBase.heldTextBlocks != 0 || !messageBase.heldHeaders.empty();
}

void writeBlock() {
  MessageBase& mb = messageBase;
  if (mb.blockBuffer.used == 0) return;
  const uint32_t held = static_cast<uint32_t>(mb.pendingText.size() / kTextBlockSize);
  if (mb.nextBlock + held >= kMaxTextBlocks) {
    // A block number past 65535 would wrap onto the first text of the base.
    mb.droppedText += mb.blockBuffer.used;
  } else {
    const size_t at = mb.pendingText.size();
    mb.pendingText.resize(at + kTextBlockSize);
    encodeTextBlock(mb.blockBuffer, mb.pendingText.data() + at);
  }
  // Emptied before the write: the exit routine must not hold it twice.
  mb.blockBuffer = TextBlock{};
  if (mb.pendingText.size() >= kPendingBlocks * kTextBlockSize) writePendingText();
}

// A cut-off last record counts: the next one goes behind it, not over it.
// Without MULTI nothing but this run extends the base while it is open, so
// where its own writes left the files is where they end, and no message asks
// the system for their sizes. With MULTI another program may have added a
// message since the lock was last ours: the files themselves are asked, once
// for each batch of messages written under the lock.
uint32_t recordsInUse(platform::File& file, uint32_t recordSize, std::string_view what) {
  const MessageBase& mb = messageBase;
  if (mb.multi && !(mb.lockHeld && mb.sizesTaken)) return msgbase_io::recordsRoundedUp(file, recordSize, what);
  return static_cast<uint32_t>((file.knownSize() + recordSize - 1) / recordSize);
}

// What is held counts: it goes where the file ends.
uint32_t textRecordsInUse() {
  if (!messageBase.multi && !messageBase.pendingText.empty()) return messageBase.nextBlock + pendingBlocks();
  return recordsInUse(messageBase.textFile, kTextBlockSize, "reading MSGTXT.BBS");
}

uint32_t headerRecordsInUse() {
  const MessageBase& mb = messageBase;
  if (!mb.multi && !mb.heldHeaders.empty()) {
    return mb.heldHeadersFrom + static_cast<uint32_t>(mb.heldHeaders.size() / kMessageHeaderSize);
  }
  return recordsInUse(messageBase.headerFile, kMessageHeaderSize, "reading MSGHDR.BBS");
}

bool roomFor(uint32_t headers, uint32_t blocks) {
  return messageBase.info.highMessage < kHighestMessageNumber && headers < kMaxHeaderRecords &&
         blocks + kTextReserveBlocks <= kMaxTextBlocks;
}

}  // namespace

bool messageBaseHasRoom() {
  if (!messageBase.baseOpen) return true;  // beginMessage reports that itself
  return roomFor(headerRecordsInUse(), textRecordsInUse());
}

BeginResult beginMessage(uint16_t board, std::string_view toName, std::string_view fromName,
                         std::string_view subject, bool isPrivate) {
  CheckMsgBaseOpen();
  MessageBase& mb = messageBase;
  if (mb.messageOpen) return BeginResult::kAlreadyWriting;
  if (board < 1 || board > kBoardCount) return BeginResult::kBadBoard;
  lockMessageInfoForNewMessage();
  const uint32_t blocks = textRecordsInUse();
  const uint32_t headers = headerRecordsInUse();
  if (!roomFor(headers, blocks)) {
    unlockMessageInfo();
    return BeginResult::kBaseFull;
  }
  mb.sizesTaken = mb.lockHeld;
  // Held text of finished messages starts at nextBlock and ends at blocks.
  if (mb.pendingText.empty()) mb.nextBlock = blocks;
  mb.headerRecord = static_cast<uint16_t>(headers);
  mb.blocksBeforeMessage = blocks;
  mb.infoBeforeMessage = mb.info;
  mb.lastMessageHeld = false;
  if (mb.sinceSafe.empty()) {
    // What another program added since the safe point is not ours to take
    // out: the first message of ours since is where a withdrawal cuts.
    mb.safeHeaders = headers;
    mb.safeBlocks = blocks;
    mb.safeInfo = mb.info;
  }

  MessageInfo& info = mb.info;
  if (info.highMessage == 0) info.lowMessage = 1;
  ++info.highMessage;
  info.totalMessages = saturatedIncrement(info.totalMessages);
  uint16_t* count = info.boardCount(board);
  *count = saturatedIncrement(*count);
  mb.infoDirty = true;

  MessageHeader h;
  h.messageNumber = static_cast<int16_t>(info.highMessage);
  mb.sinceSafe.push_back({static_cast<uint8_t>(board), h.messageNumber});
  h.startBlock = static_cast<uint16_t>(blocks);
  h.messageAttributes = static_cast<uint8_t>(kAttrLocal | (isPrivate ? kAttrPrivate : 0));
  h.board = static_cast<uint8_t>(board);
  stampNow(h);
  h.toName = std::string(toName.substr(0, kNameWidth));
  h.fromName = std::string(fromName.substr(0, kNameWidth));
  h.subject = std::string(subject.substr(0, kSubjectWidth));
  mb.currentHeader = h;
  if (mb.onBegun != nullptr) {
    mb.onBegun({mb.headerRecord, blocks, h.messageNumber, h.board, messageIdentity(h)});
  }
  mb.messageOpen = true;
  mb.blockBuffer = TextBlock{};
  mb.droppedText = 0;
  return BeginResult::kStarted;
}

void appendText(std::string_view text) {
  MessageBase& mb = messageBase;
  if (!mb.messageOpen) return;
  while (!text.empty()) {
    TextBlock& b = mb.blockBuffer;
    const size_t n = std::min(text.size(), kTextBlockCapacity - b.used);
    std::memcpy(b.text + b.used, text.data(), n);
    b.used = static_cast<uint8_t>(b.used + n);
    text.remove_prefix(n);
    if (b.used == kTextBlockCapacity) writeBlock();
  }
}

void appendChar(char c) { appendText(std::string_view(&c, 1)); }

void appendLine(std::string_view text) {
  appendText(text);
  appendChar('\r');
}

void finishMessage() {
  MessageBase& mb = messageBase;
  if (!mb.messageOpen) return;
  writeBlock();
  MessageHeader& h = mb.currentHeader;
  unsigned char raw[kMessageHeaderSize];
  if (mb.multi) {
    // Another program reads the base as soon as the lock is released.
    writePendingText();
    encodeMessageHeader(h, raw);
    beforeWrite();
    writeRecord(mb.headerFile, mb.headerRecord, kMessageHeaderSize, raw, "writing MSGHDR.BBS");
  } else {
    // Held with the text before it; nothing reads the base before
    // writeStoredMessages.
    const uint32_t blocks = pendingBlocks();
    h.blockCount = static_cast<uint16_t>(h.blockCount + blocks - mb.heldTextBlocks);
    mb.heldTextBlocks = blocks;
    encodeMessageHeader(h, raw);
    if (mb.heldHeaders.empty()) mb.heldHeadersFrom = mb.headerRecord;
    mb.heldHeaders.insert(mb.heldHeaders.end(), raw, raw + kMessageHeaderSize);
  }
  encodeMessageIndex(MessageIndexEntry{h.messageNumber, h.board}, raw);
  writeRecord(mb.indexFile, mb.headerRecord, kMessageIndexSize, raw, "writing MSGIDX.BBS");
  encodeToIndex(ToIndexEntry{h.toName}, raw);
  writeRecord(mb.toIndexFile, mb.headerRecord, kToIndexSize, raw, "writing MSGTOIDX.BBS");
  if (mb.finishedCount + 1 >= kMessagesPerFlush) {
    // What is held since the last flush goes out while this message is still
    // open: a failed write takes it out again (abandonMessage), and the
    // headers before it get their index records back from recovery. The
    // headers first: an index record never points at a header not there.
    writeStoredMessages();
    msgbase_io::check(mb.indexFile.flush(), "writing MSGIDX.BBS");
    msgbase_io::check(mb.toIndexFile.flush(), "writing MSGTOIDX.BBS");
  }
  // Closed before anything that can stop the run, so that the exit routine
  // never writes the same records again. With MULTI the lock stays for the
  // next message: the batch ends when the mail is secured or the files are
  // flushed (writeStoredMessages).
  mb.messageOpen = false;
  mb.lastMessageHeld = true;
  if (++mb.finishedCount >= kMessagesPerFlush) {
    mb.finishedCount = 0;
    flushMessageBase();
  }
}

namespace {

// Cuts the files back to `headers` header records and `blocks` text blocks,
// and the counts to `info`.
void cutBack(uint32_t headers, uint32_t blocks, const MessageInfo& info) {
  MessageBase& mb = messageBase;
  // What is still held past the cut never reaches the files.
  if (!mb.heldHeaders.empty()) {
    const uint32_t keep = headers > mb.heldHeadersFrom ? headers - mb.heldHeadersFrom : 0;
    mb.heldHeaders.resize(std::min<size_t>(mb.heldHeaders.size(), size_t{keep} * kMessageHeaderSize));
  }
  const uint32_t keepBlocks = blocks > mb.nextBlock ? blocks - mb.nextBlock : 0;
  mb.pendingText.resize(std::min<size_t>(mb.pendingText.size(), size_t{keepBlocks} * kTextBlockSize));
  mb.heldTextBlocks = std::min(mb.heldTextBlocks, keepBlocks);
  const struct {
    platform::File& file;
    uint32_t records, size;
    const char* what;
  } cuts[] = {{mb.headerFile, headers, kMessageHeaderSize, "truncating MSGHDR.BBS"},
              {mb.indexFile, headers, kMessageIndexSize, "truncating MSGIDX.BBS"},
              {mb.toIndexFile, headers, kToIndexSize, "truncating MSGTOIDX.BBS"},
              {mb.textFile, blocks, kTextBlockSize, "truncating MSGTXT.BBS"}};
  for (const auto& c : cuts) msgbase_io::cutToRecords(c.file, c.records, c.size, c.what);
  mb.info = info;
  mb.infoDirty = true;
}

// The current (or last) message, from where the files ended before it began.
void cutBackMessage() {
  MessageBase& mb = messageBase;
  cutBack(mb.headerRecord, mb.blocksBeforeMessage, mb.infoBeforeMessage);
}

// MSGINFO.BBS as read again under the lock, less this run's messages
// `gone`: under MULTI another program may have changed the counts since.
template <typename Gone>
MessageInfo infoWithout(const std::vector<Gone>& gone, const MessageInfo& before) {
  MessageInfo now = messageBase.info;
  for (const auto& m : gone) {
    if (now.totalMessages > 0 && now.totalMessages != 0xFFFF) --now.totalMessages;
    if (uint16_t* count = now.boardCount(m.board); count != nullptr && *count > 0 && *count != 0xFFFF) --*count;
  }
  if (now.highMessage == static_cast<uint16_t>(gone.back().number)) now.highMessage = before.highMessage;
  if (now.totalMessages == 0) now.lowMessage = before.lowMessage;
  return now;
}

}  // namespace

void abandonMessage() {
  MessageBase& mb = messageBase;
  if (!mb.messageOpen) return;
  // Closed first: a failure below must not bring the exit routine back here.
  mb.messageOpen = false;
  mb.blockBuffer = TextBlock{};
  if (!mb.sinceSafe.empty()) mb.sinceSafe.pop_back();
  cutBackMessage();
}

void msgbase_io::writeHeldMessages() {
  if (!holdsStoredMessages()) return;
  writePendingText();
  msgbase_io::check(putHeldHeaders(), "writing MSGHDR.BBS");
}

void writeStoredMessages() {
  msgbase_io::writeHeldMessages();
  if (!messageBase.messageOpen) unlockMessageInfo();
}

bool tryWriteStoredMessages() {
  if (!holdsStoredMessages()) return true;
  if (putPendingText() == 0 && putHeldHeaders() == 0) return true;
  messageBase.ioFailed = true;
  return false;
}

void confirmStoredMessage() { messageBase.lastMessageHeld = false; }

void withdrawHeldMessage() {
  MessageBase& mb = messageBase;
  if (!mb.lastMessageHeld || mb.messageOpen || !mb.baseOpen) return;
  mb.lastMessageHeld = false;
  lockMessageInfo();
  // Only while it is still the last: what another program added behind it
  // under MULTI is not ours to cut.
  if (headerRecordsInUse() == uint32_t{mb.headerRecord} + 1) {
    const MessageInfo now = infoWithout(
        std::vector<MessageBase::StoredSinceSafe>{{mb.currentHeader.board, mb.currentHeader.messageNumber}},
        mb.infoBeforeMessage);
    cutBackMessage();
    mb.info = now;
    if (!mb.sinceSafe.empty()) mb.sinceSafe.pop_back();
  }
  unlockMessageInfo();
}

void markMessagesSafe() {
  // Safe only once it is in the files.
  msgbase_io::writeHeldMessages();
  messageBase.sinceSafe.clear();
}

bool withdrawMessagesSinceSafe() {
  MessageBase& mb = messageBase;
  if (mb.sinceSafe.empty()) return true;
  if (!mb.baseOpen) return false;
  // What is held is all past the safe point (the mail was secured with
  // nothing held): it never reaches the files.
  mb.heldHeaders.clear();
  mb.heldTextBlocks = 0;
  mb.pendingText.clear();
  lockMessageInfo();
  // Only this run's own messages, in the order it began them, may lie behind
  // the safe point; the last may have no whole header yet.
  const uint32_t whole = msgbase_io::wholeRecords(mb.headerFile, kMessageHeaderSize, "reading MSGHDR.BBS");
  bool ours = whole >= mb.safeHeaders && whole - mb.safeHeaders <= mb.sinceSafe.size();
  for (uint32_t r = mb.safeHeaders; ours && r < whole; ++r) {
    MessageHeader h;
    ours = readHeader(static_cast<uint16_t>(r), h) == 0 && h.messageNumber == mb.sinceSafe[r - mb.safeHeaders].number;
  }
  if (ours) {
    const MessageInfo info = mb.multi ? infoWithout(mb.sinceSafe, mb.safeInfo) : mb.safeInfo;
    mb.messageOpen = false;
    mb.lastMessageHeld = false;
    mb.pendingText.clear();
    mb.blockBuffer = TextBlock{};
    // Index records held in memory go out first or not at all: either way
    // the cut below leaves what the headers before the safe point need, and
    // opening the base adds any that are missing.
    (void)mb.indexFile.flush();
    (void)mb.toIndexFile.flush();
    cutBack(mb.safeHeaders, mb.safeBlocks, info);
    mb.sinceSafe.clear();
  }
  unlockMessageInfo();
  return ours;
}

}  // namespace vorlan

namespace vorlan {

uint32_t messageIdentity(const MessageHeader& h) {
  uint32_t hash = 2166136261u;
  for (const std::string* field : {&h.toName, &h.fromName, &h.subject}) {
    for (const char c : *field) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    hash = (hash ^ 0xFFu) * 16777619u;  // a field's end, so that "ab","c" is not "a","bc"
  }
  return hash;
}

bool withdrawBegunMessages(const std::vector<BegunMessage>& begun) {
  MessageBase& mb = messageBase;
  if (begun.empty()) return true;
  if (!mb.baseOpen || mb.messageOpen) return false;
  lockMessageInfo();
  const uint32_t first = begun.front().headerRecord;
  const uint32_t whole = msgbase_io::wholeRecords(mb.headerFile, kMessageHeaderSize, "reading MSGHDR.BBS");
  // Finished messages were written in batches: the headers that reached the
  // file are the first of those begun, as many as were written.
  bool ours = whole >= first && whole - first <= begun.size();
  // Those the counts still hold: one an editor deleted since is counted out.
  std::vector<BegunMessage> counted;
  for (uint32_t r = first; ours && r < whole; ++r) {
    const BegunMessage& b = begun[r - first];
    MessageHeader h;
    ours = b.headerRecord == r && readHeader(static_cast<uint16_t>(r), h) == 0 && h.messageNumber == b.number &&
           h.board == b.board && h.startBlock == b.startBlock && messageIdentity(h) == b.identity;
    if (ours && (h.messageAttributes & kAttrDeleted) == 0) counted.push_back(b);
  }
  ours = ours && textRecordsInUse() >= begun.front().startBlock;
  if (ours) {
    MessageInfo info = mb.info;
    if (!counted.empty()) {
      MessageInfo before = mb.info;
      before.highMessage = static_cast<uint16_t>(begun.front().number - 1);
      if (before.highMessage == 0) before.lowMessage = 0;
      info = infoWithout(counted, before);
    }
    // Every header from the first begun on goes, and numbers only grow.
    if (info.highMessage >= static_cast<uint16_t>(begun.front().number)) {
      info.highMessage = static_cast<uint16_t>(begun.front().number - 1);
    }
    // The counts first: killed before the cut, the next open counts the
    // headers again that lie above them, and the same withdrawal follows.
    mb.info = info;
    msgbase_io::writeInfo();
    cutBack(first, begun.front().startBlock, info);
  }
  unlockMessageInfo();
  return ours;
}

}  // namespace vorlan
