// Adding a message: header and counts in beginMessage, text in whole blocks,
// the parallel index records in finishMessage.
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

// Blocks held before they are written: a message of the largest
// MessageBuffer is a few writes, not one per 256 bytes.
constexpr size_t kPendingBlocks = 64;

// Writes the held blocks in one call. The header counts them only once they
// are in the file; after a failed write the exit routine writes them again at
// the same place.
void writePendingText() {
  MessageBase& mb = messageBase;
  if (mb.pendingText.empty()) return;
  const auto blocks = static_cast<uint32_t>(mb.pendingText.size() / kTextBlockSize);
  msgbase_io::check(mb.textFile.seek(int64_t{mb.nextBlock} * kTextBlockSize), "writing MSGTXT.BBS");
  msgbase_io::check(mb.textFile.write(mb.pendingText.data(), mb.pendingText.size()),
                    "writing MSGTXT.BBS");
  mb.currentHeader.blockCount = static_cast<uint16_t>(mb.currentHeader.blockCount + blocks);
  mb.nextBlock += blocks;
  mb.pendingText.clear();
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
// message since the lock was last ours: the files themselves are asked.
uint32_t recordsInUse(platform::File& file, uint32_t recordSize, std::string_view what) {
  if (messageBase.multi) return msgbase_io::recordsRoundedUp(file, recordSize, what);
  return static_cast<uint32_t>((file.knownSize() + recordSize - 1) / recordSize);
}

uint32_t textRecordsInUse() {
  return recordsInUse(messageBase.textFile, kTextBlockSize, "reading MSGTXT.BBS");
}

uint32_t headerRecordsInUse() {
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
  mb.nextBlock = blocks;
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
  h.startBlock = static_cast<uint16_t>(mb.nextBlock);
  h.messageAttributes = static_cast<uint8_t>(kAttrLocal | (isPrivate ? kAttrPrivate : 0));
  h.board = static_cast<uint8_t>(board);
  stampNow(h);
  h.toName = std::string(toName.substr(0, kNameWidth));
  h.fromName = std::string(fromName.substr(0, kNameWidth));
  h.subject = std::string(subject.substr(0, kSubjectWidth));
  mb.currentHeader = h;
  if (mb.onBegun != nullptr) {
    mb.onBegun({mb.headerRecord, mb.nextBlock, h.messageNumber, h.board, messageIdentity(h)});
  }
  mb.messageOpen = true;
  mb.blockBuffer = TextBlock{};
  mb.pendingText.clear();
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
  writePendingText();
  const MessageHeader& h = mb.currentHeader;
  unsigned char raw[kMessageHeaderSize];
  encodeMessageHeader(h, raw);
  writeRecord(mb.headerFile, mb.headerRecord, kMessageHeaderSize, raw, "writing MSGHDR.BBS");
  encodeMessageIndex(MessageIndexEntry{h.messageNumber, h.board}, raw);
  writeRecord(mb.indexFile, mb.headerRecord, kMessageIndexSize, raw, "writing MSGIDX.BBS");
  encodeToIndex(ToIndexEntry{h.toName}, raw);
  writeRecord(mb.toIndexFile, mb.headerRecord, kToIndexSize, raw, "writing MSGTOIDX.BBS");
  if (mb.finishedCount + 1 >= kMessagesPerFlush) {
    // The index records held since the last flush go out while this message
    // is still open: a failed write takes it out again (abandonMessage), and
    // the headers before it get their index records back from recovery.
    msgbase_io::check(mb.indexFile.flush(), "writing MSGIDX.BBS");
    msgbase_io::check(mb.toIndexFile.flush(), "writing MSGTOIDX.BBS");
  }
  // Closed before anything that can stop the run, so that the exit routine
  // never writes the same records again.
  mb.messageOpen = false;
  mb.lastMessageHeld = true;
  unlockMessageInfo();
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
  mb.pendingText.clear();
  mb.blockBuffer = TextBlock{};
  if (!mb.sinceSafe.empty()) mb.sinceSafe.pop_back();
  cutBackMessage();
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

void markMessagesSafe() { messageBase.sinceSafe.clear(); }

bool withdrawMessagesSinceSafe() {
  MessageBase& mb = messageBase;
  if (mb.sinceSafe.empty()) return true;
  if (!mb.baseOpen) return false;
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
  bool ours = whole >= first && whole - first <= begun.size() && whole - first + 1 >= begun.size();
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
