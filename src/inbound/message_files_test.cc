/*
 * Runs writeMessageFile and highestMessageNumber on real files in a temporary directory. The first
 * tests cover how numbers are chosen, shared and refused; the later ones decode the written header
 * and compare the text byte for byte. The fixture's load lays a message out in CurrentMessage, and
 * a test then changes single offsets or addresses before it writes. Fields that load leaves alone
 * can be set before or after it, but the offsets only after.
 */
#include "inbound/message_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/current_message.h"
#include "config/address_parser.h"
#include "config/settings.h"
#include "config/tables.h"
#include "inbound/packet_input.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

// Gives each test a fresh buffer, an empty directory and a counter of 0, which makes the first
// write look for the highest number present.
class MessageFilesTest : public test::ModuleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(allocateMessageBuffer(settings.MSGBUFSIZE));
    resetCurrentMessage();
    counter = 0;
    dirName = dir.path() + "/";
  }
  // Loads the four header strings and the text; the text counts its NUL.
  void load(const std::string& to, const std::string& text, const std::string& from = "Joe",
            const std::string& subject = "Hello") {
    // Each offset is the length built so far. The date takes 19 characters and a NUL, so toOffset
    // is 20; with "Sysop", "Joe" and "Hello" the others are 26, 30 and 36, and the text "hi\r"
    // brings textLength to 40.
    std::string b = std::string("01 Jan 86  02:34:56") + '\0';
    CurrentMessage.toOffset = static_cast<uint16_t>(b.size());
    b += to + '\0';
    CurrentMessage.fromOffset = static_cast<uint16_t>(b.size());
    b += from + '\0';
    CurrentMessage.subjectOffset = static_cast<uint16_t>(b.size());
    b += subject + '\0';
    CurrentMessage.bodyOffset = static_cast<uint16_t>(b.size());
    b += text + '\0';
    std::memcpy(CurrentMessage.MessageBuffer, b.data(), b.size());
    CurrentMessage.textLength = static_cast<uint16_t>(b.size());
  }
  std::string read(const std::string& name) { return test::readFile(dir.file(name)); }

  test::TempDir dir;
  std::string dirName;
  uint16_t counter = 0;
};

TEST_F(MessageFilesTest, EmptyDirectoryNumbersFromOne) {
  load("Sysop", "hi\r");
  EXPECT_EQ(writeMessageFile(dirName, counter, false), 1);
  EXPECT_EQ(writeMessageFile(dirName, counter, false), 2);
  EXPECT_TRUE(test::exists(dir.file("1.MSG")));
  EXPECT_TRUE(test::exists(dir.file("2.MSG")));
}

TEST_F(MessageFilesTest, ScanSkipsNonNumbersAndOutOfRangeNames) {
  // Only 5.MSG and 9.msg count, the latter in spite of its lower case. 40000 lies above 32767, 0
  // is no valid number, and the other two are not numbers.
  for (const char* n : {"5.MSG", "9.msg", "README.MSG", "40000.MSG", "0.MSG", "12A.MSG"}) {
    test::writeFile(dir.file(n), "x");
  }
  highestMessageNumber(dirName, counter);
  EXPECT_EQ(counter, 9);
  uint16_t preset = 3;
  highestMessageNumber(dirName, preset);  // a counter in use is left alone
  EXPECT_EQ(preset, 3);
  load("Sysop", "hi\r");
  EXPECT_EQ(writeMessageFile(dirName, counter, false), 10);
}

TEST_F(MessageFilesTest, FileWrittenByAnotherProgramIsNeverOverwritten) {
  load("Sysop", "ours\r");
  EXPECT_EQ(writeMessageFile(dirName, counter, false), 1);
  test::writeFile(dir.file("2.msg"), "theirs");  // lower case, added after the scan
  // The counter stands at 1 and 2 is taken under a name that differs only in case, so the writer
  // has to step on to 3.
  EXPECT_EQ(writeMessageFile(dirName, counter, false), 3);
  EXPECT_EQ(read("2.msg"), "theirs");
}

TEST_F(MessageFilesTest, SharedCounterNumbersTwoDirectoriesInOneSequence) {
  test::makeDirs(dir.file("dup"));
  load("Sysop", "hi\r");
  EXPECT_EQ(writeMessageFile(dirName + "dup/", counter, false), 1);
  // Number 1 is still free in this directory; 2 shows that the counter decides and not the
  // directory's own content.
  EXPECT_EQ(writeMessageFile(dirName, counter, false), 2);
  EXPECT_EQ(writeMessageFile(dirName + "dup/", counter, false), 3);
}

TEST_F(MessageFilesTest, PastTheLastNumberNothingIsOverwritten) {
  test::writeFile(dir.file("32767.MSG"), "last");
  load("Sysop", "hi\r");
  // Numbers 1 to 32766 are all free, yet the write is refused: numbering goes on from the highest
  // file and never fills gaps.
  EXPECT_EQ(writeMessageFile(dirName, counter, false), 0);
  EXPECT_EQ(read("32767.MSG"), "last");
  EXPECT_FALSE(test::exists(dir.file("32768.MSG")));
  EXPECT_FALSE(test::exists(dir.file("0.MSG")));
  // The first refusal must not leave the counter at a value from which a second call would start
  // again at a low number.
  EXPECT_EQ(writeMessageFile(dirName, counter, false), 0);  // stays refused
}

TEST_F(MessageFilesTest, HeaderFieldsAndTextFromTheAreaLine) {
  // With this net set, point 4 is stored as 999/4 with point 0. The packed 11/12 below differs on
  // purpose, so that an origin taken from the wrong fields would show.
  settings.POINTNET = 999;
  CurrentMessage.origAddress = parseAddress("2:200/300.4", NetAddress());
  CurrentMessage.origNet = 11;
  CurrentMessage.origNode = 12;
  CurrentMessage.destNet = 13;
  CurrentMessage.destNode = 14;
  CurrentMessage.destZone = 3;
  CurrentMessage.attribute = 0x0101;
  // 36 characters fill the name field to its last byte, which leaves no room for a NUL.
  const std::string to36(36, 'T');
  load(to36, "\x01KLUDGE\rAREA:TEST\rbody\r");
  // The kludge and its line end take 8 bytes, so the AREA: line starts 8 bytes into the body.
  CurrentMessage.areaLineOffset =
      static_cast<uint16_t>(CurrentMessage.bodyOffset + std::strlen("\x01KLUDGE\r"));
  // With the body at the AREA: line the writer sees echomail and takes the origin from
  // origAddress.
  CurrentMessage.bodyOffset = CurrentMessage.areaLineOffset;  // stored before the AREA: search
  ASSERT_EQ(writeMessageFile(dirName, counter, false), 1);
  std::string f = read("1.MSG");
  ASSERT_GE(f.size(), kStoredHeaderSize);
  StoredMessageHeader h = decodeStoredHeader(reinterpret_cast<const unsigned char*>(f.data()));
  EXPECT_EQ(h.toUserName, to36);
  EXPECT_NE(f[72 - 1], '\0');  // a full field has no NUL
  EXPECT_EQ(h.fromUserName, "Joe");
  EXPECT_EQ(h.subject, "Hello");
  EXPECT_EQ(h.dateTime, "01 Jan 86  02:34:56");
  EXPECT_EQ(h.origZone, 2);
  EXPECT_EQ(h.origPoint, 0);
  EXPECT_EQ(h.origNet, 999);
  EXPECT_EQ(h.origNode, 4);
  EXPECT_EQ(h.destNet, 13);
  EXPECT_EQ(h.destNode, 14);
  EXPECT_EQ(h.destZone, 3);
  EXPECT_EQ(h.attribute, 0x0101);
  // The kludge above the AREA: line is not copied, while the text's closing NUL is.
  EXPECT_EQ(f.substr(kStoredHeaderSize), std::string("AREA:TEST\rbody\r") + '\0');
  EXPECT_EQ(CurrentMessage.origAddress.point, 4);  // the message keeps its own address
}

TEST_F(MessageFilesTest, WithoutAreaLineOriginComesFromThePackedHeader) {
  CurrentMessage.origAddress = parseAddress("2:200/300", NetAddress());
  CurrentMessage.origNet = 11;
  CurrentMessage.origNode = 12;
  load("Sysop", "netmail\r");
  ASSERT_EQ(writeMessageFile(dirName, counter, false), 1);
  std::string f = read("1.MSG");
  StoredMessageHeader h = decodeStoredHeader(reinterpret_cast<const unsigned char*>(f.data()));
  // Net 200 and node 300 of origAddress must not appear here: without an AREA: line the packed
  // numbers are stored as they came.
  EXPECT_EQ(h.origNet, 11);
  EXPECT_EQ(h.origNode, 12);
}

TEST_F(MessageFilesTest, ContinuationCopiesTheRestOfAnOversizedText) {
  // The packet holds the rest of the text: 40000 bytes and its NUL, more than
  // two buffers, then the next message's header.
  std::string rest(40000, 'r');
  test::writeFile(dir.file("IN.PKT"), rest + '\0' + "NEXT");
  PacketInput.assign(dir.file("IN.PKT"));
  PacketInput.open();
  load("Sysop", "start");
  // Left in, the NUL would be written between "start" and the rest of the text.
  CurrentMessage.textLength--;  // the first piece came without its NUL
  ASSERT_EQ(writeMessageFile(dirName + "", counter, true), 1);
  std::string f = read("1.MSG");
  EXPECT_EQ(f.substr(kStoredHeaderSize), "start" + rest + '\0');
  unsigned char next[4];
  uint16_t got = 0;
  // Copying must stop right behind the NUL. A byte too many or too few would put the reader out of
  // step with the next message's header.
  PacketInput.readBlock(next, 4, &got);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(next), got), "NEXT");
  PacketInput.close();
}

}  // namespace
}  // namespace vorlan
