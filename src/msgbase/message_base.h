// Access to the Hudson message base: the only code that opens, extends and
// closes its five files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/hudson_records.h"
#include "platform/file.h"

namespace vorlan {

// One of this run's messages as beginMessage began it: enough to know it
// again in MSGHDR.BBS after the run was killed.
struct BegunMessage {
  uint32_t headerRecord = 0;
  uint32_t startBlock = 0;
  int16_t number = 0;
  uint8_t board = 0;
  uint32_t identity = 0;  // messageIdentity of its header
};

struct MessageBase {
  std::string quickBbsPath;  // QUICKBBSPATH, taken when the base is opened
  bool multi = false;        // MULTI, taken when the base is opened
  bool lowerCaseNames = false;  // the set's files are spelt in lower case
  bool baseOpen = false;
  platform::File headerFile;   // MSGHDR.BBS
  platform::File indexFile;    // MSGIDX.BBS
  platform::File toIndexFile;  // MSGTOIDX.BBS
  platform::File infoFile;     // MSGINFO.BBS
  platform::File textFile;     // MSGTXT.BBS
  MessageInfo info;
  bool infoDirty = false;
  bool messageOpen = false;
  MessageHeader currentHeader;
  uint16_t headerRecord = 0;
  // What the base held before the current message: a run that stops while
  // writing it takes it out again (abandonMessage).
  MessageInfo infoBeforeMessage;
  uint32_t blocksBeforeMessage = 0;
  // The last message finished is not yet handled to the end by its caller
  // (forwarded): a run that stops now takes it out (withdrawHeldMessage).
  bool lastMessageHeld = false;
  // The base as it stood when every copy forwarded so far was last known to
  // be on disk with its dupe entry (markMessagesSafe), and this run's
  // messages begun since, in order: what a stop takes back out when the
  // copies forwarded since cannot reach the disk.
  uint32_t safeHeaders = 0, safeBlocks = 0;
  MessageInfo safeInfo;
  struct StoredSinceSafe {
    uint8_t board;
    int16_t number;
  };
  std::vector<StoredSinceSafe> sinceSafe;
  // Told of each message before anything of it is written.
  void (*onBegun)(const BegunMessage&) = nullptr;
  // Wider than a block number: after block 65535 it reads 65536, which is
  // "no room" rather than block 0 of somebody else's text.
  uint32_t nextBlock = 0;
  TextBlock blockBuffer;
  // Whole blocks of the current message, encoded, that are not yet in
  // MSGTXT.BBS: they go out in one write, and only a written block counts in
  // the header.
  std::vector<unsigned char> pendingText;
  uint16_t finishedCount = 0;
  bool lockHeld = false;
  // A read or write of the base itself failed and stopped the run.
  bool ioFailed = false;
  // Text bytes of the current message that found no block number left.
  uint32_t droppedText = 0;
};

extern MessageBase messageBase;

// Why beginMessage did or did not start a message.
enum class BeginResult {
  kStarted,
  kAlreadyWriting,  // a message is open; nothing changed, its text goes on
  kBadBoard,        // board outside 1..200: it has no count in MSGINFO.BBS
  kBaseFull,        // no message number (32767 reached), header record or
                    // room for a full text left; nothing was written
};

// Highest message number the signed 16-bit number fields can hold.
constexpr uint16_t kHighestMessageNumber = 32767;
// Header records are numbered 0..65535; 65535 records keep the count 16-bit.
constexpr uint32_t kMaxHeaderRecords = 65535;
constexpr uint32_t kMaxTextBlocks = 65536;
// Blocks a new message must find free: the largest MessageBuffer's text.
constexpr uint32_t kTextReserveBlocks = 256;

// Module start-up: not open, MULTI off, no path; installs the exit routine.
void startMessageBase();
// Not open, files closed, no exit routine installed (tests).
void resetMessageBase();

void openMessageBase();
// Completes what a killed run left half-written: index records missing behind
// the headers, and MSGINFO.BBS counts that lag behind them. Called by
// openMessageBase under the lock.
void recoverMessageBase();
bool messageBaseOpen();
void CheckMsgBaseOpen();
void flushMessageBase();
void closeMessageBase();

void lockMessageInfo();
// lockMessageInfo for a message about to be added: with MULTI, files a pack
// put in place of the open ones since (vlpack renames whole new files over
// them) are opened first, so that the message lands in the base others read.
void lockMessageInfoForNewMessage();
void unlockMessageInfo();

// Whether beginMessage would find a number, a header record and room for the
// largest text. With MULTI another program may take the last room before
// beginMessage; it checks again.
bool messageBaseHasRoom();
BeginResult beginMessage(uint16_t board, std::string_view toName, std::string_view fromName,
                         std::string_view subject, bool isPrivate);
void appendText(std::string_view text);
void appendChar(char c);
void appendLine(std::string_view text);
void finishMessage();
// Takes the message being written out of the base again, as if it had never
// been begun: for a run stopped by a failed write, whose next run tosses the
// message again. The files are cut back to where they ended before it.
void abandonMessage();
// The last message finished has been handled to the end (forwarded).
void confirmStoredMessage();
// Takes the last message finished out of the base again, when its caller
// has not confirmed it and nothing was added behind it: for a run that stops
// while forwarding it, so that its next run stores it once and forwards it.
void withdrawHeldMessage();
// Every copy forwarded so far is on disk and recorded: the base as it
// stands now is safe.
void markMessagesSafe();
// For a stop whose forwarded copies since the last safe point cannot all be
// written: takes every message this run began since then out of the base, so
// that the next run stores and forwards them once. False when that cannot be
// done (under MULTI another program added a message among them).
bool withdrawMessagesSinceSafe();
// A hash of the names and the subject a header was begun with (its date
// and time are set by the caller after).
uint32_t messageIdentity(const MessageHeader& h);
// For the run after one that was killed: when the last headers of the base
// (recovered) are exactly `begun`, or all of them but the last, which never
// got its header, in that order, they are taken out of the base with their
// text and counts. False, and nothing changed, when anything else lies
// there (another program's message, a pack).
bool withdrawBegunMessages(const std::vector<BegunMessage>& begun);

// Whole records in MSGHDR.BBS (at most 65535).
uint16_t headerCount();
// Whole records in MSGTXT.BBS.
uint32_t textBlockCount();
// 0, 100 when the record lies beyond the end of the file, or the I/O error.
int readHeader(uint16_t record, MessageHeader& header);
void writeHeader(uint16_t record, const MessageHeader& header);
void seekTextBlock(uint16_t block);
void readTextBlock(TextBlock& block);

}  // namespace vorlan
