/*
 * Checks the message base through its own calls and then against the raw bytes on disk. A message
 * goes through beginMessage, appendText or appendLine, and finishMessage, between openMessageBase
 * and closeMessageBase; the tests also leave steps out or repeat them to see that nothing is
 * stored wrongly. The global messageBase and settings are shared state, so a test that runs
 * several rounds resets them and removes the files itself. Without MULTI, finished text can stay
 * in memory until writeStoredMessages or the close, so it matters when a test looks at the files.
 */
#include "msgbase/message_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/msgbase_test_fixture.h"

namespace vorlan::test {
namespace {

const char* const kBaseFiles[] = {"MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS",
                                  "MSGTXT.BBS"};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value: a failed read
// marks the test as failed, but the caller goes on with whatever h holds.
MessageHeader header(uint16_t record) {
  MessageHeader h;
  EXPECT_EQ(readHeader(record, h), 0);
  return h;
}

TEST_F(MessageBaseTest, OpeningAnEmptyDirectoryCreatesAllFiveFiles) {
  openMessageBase();
  EXPECT_TRUE(messageBaseOpen());
  closeMessageBase();
  EXPECT_FALSE(messageBaseOpen());
  for (const char* name : kBaseFiles) EXPECT_TRUE(exists(dir.file(name))) << name;
  // 406 bytes are three 16-bit values (lowest number, highest number, total) and 200 board counts
  // of two bytes each: 6 + 400.
  EXPECT_EQ(base("MSGINFO.BBS"), std::string(406, '\0'));
  EXPECT_EQ(base("MSGHDR.BBS"), "");
  EXPECT_EQ(base("MSGTXT.BBS"), "");
}

TEST_F(MessageBaseTest, AShortInfoFileIsReplacedByZeros) {
  writeFile(dir.file("MSGINFO.BBS"), std::string(100, '\x07'));
  openMessageBase();
  // Read while the base is still open: the zeros are on disk as soon as opening is done, not first
  // at the close.
  EXPECT_EQ(base("MSGINFO.BBS"), std::string(406, '\0'));
  EXPECT_EQ(messageBase.info.totalMessages, 0);
}

TEST_F(MessageBaseTest, FirstMessageOfAnEmptyBase) {
  openMessageBase();
  ASSERT_EQ(beginMessage(12, "All", "Sysop", "Hello", true), BeginResult::kStarted);
  appendLine("Hi there");
  finishMessage();
  EXPECT_EQ(messageBase.currentHeader.messageNumber, 1);
  closeMessageBase();

  std::string info = base("MSGINFO.BBS");
  EXPECT_EQ(get16(info, 0), 1);
  EXPECT_EQ(get16(info, 2), 1);
  EXPECT_EQ(get16(info, 4), 1);
  // Board n has its count at 4 + 2 * n, since board 1 follows the total at offset 6. Board 12 is
  // at 28; its neighbour at 26 must stay 0, which catches a count that is off by one board.
  EXPECT_EQ(get16(info, 4 + 2 * 12), 1);
  EXPECT_EQ(get16(info, 4 + 2 * 11), 0);

  std::string hdr = base("MSGHDR.BBS");
  ASSERT_EQ(hdr.size(), 187u);
  EXPECT_EQ(get16(hdr, 0), 1);     // number
  EXPECT_EQ(get16(hdr, 8), 0);     // startBlock
  EXPECT_EQ(get16(hdr, 10), 1);    // blockCount
  EXPECT_EQ(hdr[24], 0x48);        // local + private
  EXPECT_EQ(hdr[26], 12);          // board
  EXPECT_EQ(hdr.substr(27, 6), std::string("\x05" " 9: 5"));
  EXPECT_EQ(hdr.substr(33, 9), std::string("\x08" " 3- 7-24"));
  // The literal is split because A is a hex digit: in one piece, \x03A would be read as a single
  // escape.
  EXPECT_EQ(hdr.substr(42, 4), "\x03" "All");
  // Number 1 with its low byte first, then board 12. The length 3 must be given, or the string
  // would end at the zero byte.
  EXPECT_EQ(base("MSGIDX.BBS"), std::string("\x01\x00\x0c", 3));
  // The record is the header's name field byte for byte, length byte and padding included: 36
  // bytes from offset 42.
  EXPECT_EQ(base("MSGTOIDX.BBS"), hdr.substr(42, 36));
  std::string txt = base("MSGTXT.BBS");
  ASSERT_EQ(txt.size(), 256u);
  // The length byte 9 counts the eight letters of the line and the carriage return that appendLine
  // adds.
  EXPECT_EQ(txt.substr(0, 10), "\x09Hi there\r");
  EXPECT_EQ(txt.substr(10), std::string(246, '\0'));
}

struct SplitCase {
  // Each piece is one appendText call, so the cases show that block limits depend on the total
  // length and not on how the text was handed over.
  std::vector<size_t> pieces;
  std::vector<size_t> blockBytes;  // used bytes of each block written
  size_t writtenBeforeFinish;      // blocks on disk before finishMessage
};

// fullBlocksThen(256, 10) gives 257 entries: 256 times 255, then 10.
std::vector<size_t> fullBlocksThen(size_t full, size_t last) {
  std::vector<size_t> v(full, 255);
  v.push_back(last);
  return v;
}

class BlockSplitting : public MessageBaseTest,
                       public ::testing::WithParamInterface<SplitCase> {};

TEST_P(BlockSplitting, TextGoesOutInFullBlocksAndOneLastPartBlock) {
  const SplitCase& c = GetParam();
  openMessageBase();
  addMessage(1, "x");  // so that the message under test does not start at block 0
  // Puts the first message's block on disk, so that the size check before finishMessage counts one
  // known block plus those of the message under test.
  writeStoredMessages();
  ASSERT_EQ(beginMessage(1, "All", "Sysop", "Split", false), BeginResult::kStarted);
  std::string all;
  // Each piece gets its own letter, so pieces joined in the wrong order or written twice show up
  // in the comparison at the end.
  char fill = 'a';
  for (size_t n : c.pieces) {
    std::string piece(n, fill++);
    all += piece;
    appendText(piece);
  }
  EXPECT_EQ(base("MSGTXT.BBS").size(), 256 * (1 + c.writtenBeforeFinish));
  finishMessage();
  writeStoredMessages();
  MessageHeader h = header(1);
  EXPECT_EQ(h.startBlock, 1);
  EXPECT_EQ(h.blockCount, c.blockBytes.size());
  std::string txt = base("MSGTXT.BBS");
  ASSERT_EQ(txt.size(), 256 * (1 + c.blockBytes.size()));
  std::string joined;
  for (size_t b = 0; b < c.blockBytes.size(); ++b) {
    const std::string rec = txt.substr(256 * (1 + b), 256);
    // Without the cast, a full block's length byte 255 would read as -1 where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(rec[0]), c.blockBytes[b]);
    joined += rec.substr(1, c.blockBytes[b]);
    EXPECT_EQ(rec.substr(1 + c.blockBytes[b]), std::string(255 - c.blockBytes[b], '\0'));
  }
  EXPECT_EQ(joined, all);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockSplitting,
    ::testing::Values(SplitCase{{200, 100, 255}, {255, 255, 45}, 0},
                      SplitCase{{255}, {255}, 0}, SplitCase{{256}, {255, 1}, 0},
                      SplitCase{{1, 1, 1}, {3}, 0}, SplitCase{{600}, {255, 255, 90}, 0},
                      // Past 256 held blocks the first 256 go out before the end.
                      SplitCase{{256 * 255 + 10}, fullBlocksThen(256, 10), 256},
                      SplitCase{{256 * 255, 255, 1}, fullBlocksThen(257, 1), 256}));

// With MULTI the text goes out as the message is finished; without, when
// the finished messages are written (the mail secured, the base closed).
TEST_F(MessageBaseTest, AFailedTextWriteLeavesNoHeaderCountingIt) {
  for (const bool multi : {true, false}) {
    SCOPED_TRACE(multi ? "MULTI" : "without MULTI");
    resetMessageBase();
    for (const char* f : kBaseFiles) ::unlink(dir.file(f).c_str());
    settings.MULTI = multi;
    // The block runs in a child process: what it writes to the files stays, but its changes to
    // messageBase do not reach this process, which can therefore open the base afresh below.
    EXPECT_EXIT(
        {
          startMessageBase();
          openMessageBase();
          addMessage(4, "complete one");
          writeStoredMessages();
          beginMessage(4, "Jane", "Sysop", "Lost", false);
          appendText(std::string(700, 'z'));
          // Every write to the text file fails from here on, the exit
          // routine's second attempt too.
          messageBase.textFile.close();
          messageBase.textFile.open(settings.QUICKBBSPATH + "MSGTXT.BBS", platform::OpenMode::kRead);
          finishMessage();
          writeStoredMessages();
        },
        ::testing::ExitedWithCode(5), "");
    openMessageBase();
    EXPECT_EQ(headerCount(), 1);
    EXPECT_EQ(textBlockCount(), 1u);
    EXPECT_EQ(header(0).blockCount, 1);
  }
}

TEST_F(MessageBaseTest, EmptyTextTakesNoBlock) {
  openMessageBase();
  addMessage(1, std::string(300, 'a'));
  addMessage(1, "");
  MessageHeader h = header(1);
  EXPECT_EQ(h.blockCount, 0);
  // The 300 characters before it fill blocks 0 and 1 (255 + 45), so an empty message points at the
  // next free block, 2, without taking it.
  EXPECT_EQ(h.startBlock, 2);
  EXPECT_EQ(base("MSGTXT.BBS").size(), 512u);
}

TEST_F(MessageBaseTest, FinishWithoutBeginChangesNothing) {
  openMessageBase();
  appendText("lost");
  finishMessage();
  closeMessageBase();
  EXPECT_EQ(base("MSGHDR.BBS"), "");
  EXPECT_EQ(base("MSGTXT.BBS"), "");
  EXPECT_EQ(base("MSGINFO.BBS"), std::string(406, '\0'));
}

TEST_F(MessageBaseTest, SecondBeginIsIgnored) {
  openMessageBase();
  ASSERT_EQ(beginMessage(1, "All", "First", "One", false), BeginResult::kStarted);
  appendText("first ");
  EXPECT_EQ(beginMessage(2, "All", "Second", "Two", false), BeginResult::kAlreadyWriting);
  appendText("still first");
  finishMessage();
  closeMessageBase();
  EXPECT_EQ(base("MSGHDR.BBS").size(), 187u);
  openMessageBase();
  MessageHeader h = header(0);
  EXPECT_EQ(h.messageNumber, 1);
  EXPECT_EQ(h.fromName, "First");
  EXPECT_EQ(h.board, 1);
  EXPECT_EQ(messageBase.info.highMessage, 1);
  // boardMessages counts from zero, so index 1 is board 2, the board of the refused message.
  EXPECT_EQ(messageBase.info.boardMessages[1], 0);
  EXPECT_EQ(base("MSGTXT.BBS").substr(1, 17), "first still first");
}

TEST_F(MessageBaseTest, InfoIsWrittenByEveryHundredthMessage) {
  openMessageBase();
  for (int i = 0; i < 99; ++i) addMessage(3, "text");
  EXPECT_EQ(base("MSGINFO.BBS"), std::string(406, '\0'));
  addMessage(3, "text");
  std::string info = base("MSGINFO.BBS");
  EXPECT_EQ(get16(info, 2), 100);
  EXPECT_EQ(get16(info, 4), 100);
  EXPECT_EQ(get16(info, 10), 100);
  // The count starts again after each hundred, so message 101 reaches MSGINFO.BBS only with the
  // close.
  EXPECT_EQ(messageBase.finishedCount, 0);
  addMessage(3, "text");
  EXPECT_EQ(get16(base("MSGINFO.BBS"), 2), 100);
  closeMessageBase();
  EXPECT_EQ(get16(base("MSGINFO.BBS"), 2), 101);
}

TEST_F(MessageBaseTest, BoardsOutsideTheCountsAreRefusedWithoutAWrite) {
  openMessageBase();
  // 0 and 201 lie just outside the range 1 to 200. 255 still fits the header's board byte, and 456
  // cut to a byte would be 200, a valid board, so the check has to come before the value is
  // narrowed.
  for (uint16_t board : {0, 201, 255, 456}) {
    EXPECT_EQ(beginMessage(board, "All", "Sysop", "x", false), BeginResult::kBadBoard) << board;
    appendText("text");
    finishMessage();
  }
  EXPECT_FALSE(messageBase.infoDirty);
  EXPECT_EQ(base("MSGHDR.BBS"), "");
  EXPECT_EQ(base("MSGTXT.BBS"), "");
  addMessage(200, "edge");
  addMessage(1, "edge");
  closeMessageBase();
  std::string info = base("MSGINFO.BBS");
  ASSERT_EQ(info.size(), 406u);
  EXPECT_EQ(get16(info, 4), 2);
  EXPECT_EQ(get16(info, 6), 1);
  EXPECT_EQ(get16(info, 404), 1);
}

TEST_F(MessageBaseTest, NoMessageNumberPast32767) {
  // The limit comes from MSGINFO.BBS alone: the base has no headers, yet number 32768 would not
  // fit a signed 16-bit value.
  std::string info(406, '\0');
  info[2] = '\xFF';
  info[3] = '\x7F';  // highMessage 32767
  writeFile(dir.file("MSGINFO.BBS"), info);
  openMessageBase();
  EXPECT_EQ(beginMessage(1, "All", "Sysop", "x", false), BeginResult::kBaseFull);
  appendText("text");
  finishMessage();
  closeMessageBase();
  EXPECT_EQ(base("MSGINFO.BBS"), info);
  EXPECT_EQ(base("MSGHDR.BBS"), "");
  EXPECT_EQ(base("MSGTXT.BBS"), "");
}

TEST_F(MessageBaseTest, NoHeaderRecordOrBlockNumberWrapsToZero) {
  // Sparse files: the sizes claim a full base without using the disk.
  {
    platform::File f;
    ASSERT_EQ(f.open(dir.file("MSGHDR.BBS"), platform::OpenMode::kCreate), 0);
    ASSERT_EQ(f.truncate(int64_t{65535} * 187), 0);
  }
  // The sparse headers read as number 0, which is not above highMessage 0, so recovery adds none
  // of them to the counts and MSGINFO.BBS stays zero.
  openMessageBase();
  EXPECT_EQ(headerCount(), 65535);
  EXPECT_EQ(beginMessage(1, "All", "Sysop", "x", false), BeginResult::kBaseFull);
  closeMessageBase();
  {
    platform::File f;
    ASSERT_EQ(f.open(dir.file("MSGHDR.BBS"), platform::OpenMode::kCreate), 0);
    ASSERT_EQ(f.open(dir.file("MSGTXT.BBS"), platform::OpenMode::kCreate), 0);
    // 65281 blocks leave 255 block numbers below 65536. The header file is made anew above, so the
    // refusal can only come from the text.
    ASSERT_EQ(f.truncate(int64_t{65281} * 256), 0);
  }
  openMessageBase();
  EXPECT_EQ(beginMessage(1, "All", "Sysop", "x", false), BeginResult::kBaseFull);
  closeMessageBase();
  EXPECT_EQ(base("MSGINFO.BBS"), std::string(406, '\0'));
}

// A piece of a record at the end of a file is what a write cut short by a
// full disk leaves: no record of anybody's. It is cut off when the base is
// opened, and the whole records before it are kept as they are.
TEST_F(MessageBaseTest, RecordsCutShortAreCutOffAndWholeOnesKept) {
  writeFile(dir.file("MSGTXT.BBS"), std::string(300, 'T'));  // one block and a piece
  // One header and 13 bytes. Its number reads as 0x4848, which does not follow highMessage 0, so
  // recovery leaves it uncounted and the new message still gets number 1.
  writeFile(dir.file("MSGHDR.BBS"), std::string(200, 'H'));
  openMessageBase();
  MessageHeader partial;
  EXPECT_EQ(readHeader(1, partial), 100);  // the cut-off record reads as missing
  EXPECT_EQ(headerCount(), 1);
  addMessage(1, "new");
  MessageHeader h = header(1);
  EXPECT_EQ(h.messageNumber, 1);
  EXPECT_EQ(h.startBlock, 1);
  std::string txt = base("MSGTXT.BBS");
  EXPECT_EQ(txt.substr(0, 256), std::string(256, 'T'));
  EXPECT_EQ(txt.substr(256, 4), "\x03new");
  EXPECT_EQ(txt.size(), 512u);
  EXPECT_EQ(base("MSGHDR.BBS").substr(0, 187), std::string(187, 'H'));
  EXPECT_EQ(base("MSGHDR.BBS").size(), 2u * 187);
}

TEST_F(MessageBaseTest, HeaderReadsAndRewritesKeepOtherFields) {
  openMessageBase();
  addMessage(5, std::string(400, 'q'));
  MessageHeader h;
  EXPECT_EQ(readHeader(7, h), 100);
  h = header(0);
  h.timesRead = 9;
  h.destNet = 250;
  h.netAttributes |= kNetAttrSent;
  writeHeader(0, h);
  MessageHeader again = header(0);
  EXPECT_EQ(again.timesRead, 9);
  EXPECT_EQ(again.destNet, 250);
  EXPECT_EQ(again.netAttributes, kNetAttrSent);
  EXPECT_EQ(headerCount(), 1);
  EXPECT_EQ(textBlockCount(), 2u);
  seekTextBlock(1);
  TextBlock b;
  readTextBlock(b);
  // 400 characters fill block 0 with 255 and leave 145 for block 1.
  EXPECT_EQ(b.used, 145);
  EXPECT_EQ(b.text[0], 'q');
}

TEST_F(MessageBaseTest, ClosedBaseStopsBeginAndFlush) {
  // No base has been opened here: both calls end the process with code 1 instead of returning an
  // error, so each needs a child process of its own.
  EXPECT_EXIT(beginMessage(1, "All", "Sysop", "x", false), ::testing::ExitedWithCode(1),
              "");
  EXPECT_EXIT(flushMessageBase(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace vorlan::test
