// The base a real message editor wrote: lower-case names, lowMessage 0, texts
// that end in a NUL.
#include <gtest/gtest.h>

#include <string>

#include "msgbase/message_base.h"
#include "msgbase/msgbase_test_fixture.h"

namespace vorlan::test {
namespace {

// Gives each test its own copy of the editor's five files, so that adding messages leaves the
// fixtures in the source tree unchanged.
class EditorBaseTest : public MessageBaseTest {
 protected:
  void SetUp() override {
    MessageBaseTest::SetUp();
    for (const char* name :
         {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) {
      writeFile(dir.file(name),
                readFile(sourcePath(std::string("tests/fixtures/hudson-editor/") + name)));
    }
  }

  // Seeks once to the message's first block and then reads on, since the blocks of a message lie
  // one after another. Each block contributes only its used bytes.
  std::string text(const MessageHeader& h) {
    std::string t;
    seekTextBlock(h.startBlock);
    for (uint16_t k = 0; k < h.blockCount; ++k) {
      TextBlock b;
      readTextBlock(b);
      t.append(reinterpret_cast<const char*>(b.text), b.used);
    }
    return t;
  }
};

TEST_F(EditorBaseTest, ReadsTheHeadersAndTexts) {
  openMessageBase();
  EXPECT_EQ(messageBase.info.lowMessage, 0);
  EXPECT_EQ(messageBase.info.highMessage, 4);
  EXPECT_EQ(messageBase.info.totalMessages, 4);
  ASSERT_EQ(headerCount(), 4);
  EXPECT_EQ(textBlockCount(), 9u);
  struct Expect {
    int number, board, attr, start, count, lastUsed;
    const char* to;
    const char* subject;
  };
  // Each start is the previous start plus its count: 0, 2, 7 and 8. The last message ends the text
  // file at block 9, which matches the block count above.
  const Expect expected[] = {{1, 1, 0x60, 0, 2, 9, "All", "Short test message"},
                             {2, 1, 0x60, 2, 5, 73, "All", "A longer message"},
                             {3, 3, 0x68, 7, 1, 226, "Jane Reader", "Private note"},
                             {4, 7, 0x60, 8, 1, 201, "All", ""}};
  for (uint16_t r = 0; r < 4; ++r) {
    MessageHeader h;
    ASSERT_EQ(readHeader(r, h), 0);
    const Expect& e = expected[r];
    EXPECT_EQ(h.messageNumber, e.number);
    EXPECT_EQ(h.board, e.board);
    EXPECT_EQ(h.messageAttributes, e.attr);
    EXPECT_EQ(h.timesRead, 1);
    EXPECT_EQ(h.startBlock, e.start);
    EXPECT_EQ(h.blockCount, e.count);
    EXPECT_EQ(h.postDate, "12-22-26");
    EXPECT_EQ(h.fromName, "Test Sysop");
    EXPECT_EQ(h.toName, e.to);
    EXPECT_EQ(h.subject, e.subject);
    const std::string t = text(h);
    // Every block but the last is full with 255 characters. The first message has 2 blocks, 9
    // bytes used in the last, so 255 + 9 = 264.
    EXPECT_EQ(t.size(), 255u * (e.count - 1) + e.lastUsed);
    EXPECT_EQ(t.back(), '\0');
  }
  MessageHeader first;
  ASSERT_EQ(readHeader(0, first), 0);
  // The text begins with a kludge line: 25 characters, from its ^A to the carriage return.
  EXPECT_EQ(text(first).substr(0, 25), "\x01MSGID: 2:250/1 6b2a85a9\r");
}

TEST_F(EditorBaseTest, AddsBehindTheEditorsMessagesUnderTheExistingNames) {
  openMessageBase();
  addMessage(3, "Tossed text\r", "Tossed");
  closeMessageBase();
  // Found case-insensitively: no second set of upper-case files.
  EXPECT_FALSE(exists(dir.file("MSGHDR.BBS")));
  EXPECT_FALSE(exists(dir.file("MSGINFO.BBS")));
  // Opened again so that the checks below see what reached the files.
  openMessageBase();
  ASSERT_EQ(headerCount(), 5);
  MessageHeader h;
  ASSERT_EQ(readHeader(4, h), 0);
  EXPECT_EQ(h.messageNumber, 5);
  // The editor's texts fill blocks 0 to 8, so the new one begins right behind them.
  EXPECT_EQ(h.startBlock, 9);
  EXPECT_EQ(messageBase.info.lowMessage, 0);  // the editor's value is kept
  // The index is the board number less one: board 3 held the private note and now the added
  // message too.
  EXPECT_EQ(messageBase.info.boardMessages[2], 2);
  EXPECT_EQ(messageBase.info.totalMessages, 5);
  MessageHeader old;
  ASSERT_EQ(readHeader(3, old), 0);
  EXPECT_EQ(old.destZone, 2);  // other programs' fields survive
  // The text comes back without a NUL at its end, unlike the editor's own. Reading another header
  // in between does no harm, as text() seeks by the header it is given.
  EXPECT_EQ(text(h), "Tossed text\r");
}

}  // namespace
}  // namespace vorlan::test
