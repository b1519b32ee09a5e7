/*
 * Posts into a message base in a temporary directory, then checks the exit code, the console line,
 * the bytes of ECHOMAIL.BBS and the base as checkBase reads it back. The fixture configures an
 * echo area on board 1, a local one on board 2 and a passed-through one on board 0. Most posts go
 * through post(), which captures the output; the list test calls listForExport directly.
 */
#include "post/base_post.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_test_fixture.h"
#include "msgbase/message_base.h"
#include "platform/exit.h"
#include "post/post_text.h"
#include "support/base_checker.h"

namespace vorlan::test {
namespace {

// Spells out the expected file bytes, low byte first: {0, 3} becomes 00 00 03 00.
std::string words(const std::vector<uint16_t>& list) {
  std::string s;
  for (uint16_t w : list) {
    s.push_back(static_cast<char>(w & 0xFF));
    s.push_back(static_cast<char>(w >> 8));
  }
  return s;
}

class BasePost : public ConfigTest {
 protected:
  void SetUp() override {
    makeDirs(dir_.file("QBBS"));
    configure("AKA 2:250/100\r\nQUICKBBSPATH QBBS/\r\nMULTI\r\n",
              "1 FIDO.TECH 2:250/1 2\r\n2 LOCAL.ONLY\r\n0 PASS.THRU 2:250/1\r\n");
  }

  // The names of sender and receiver stay at their defaults, whose lengths enter the limit worked
  // out in the last test.
  PostOptions onArea(const char* tag) {
    PostOptions o;
    o.areaTag = tag;
    o.subject = "Subject";
    return o;
  }
  int post(const PostOptions& o, const std::string& body) {
    ::testing::internal::CaptureStdout();
    const int code = postToBase(o, body);
    // Flushed while the capture is still on, so that buffered console text lands in this post's
    // output_.
    platform::consoleFlush();
    output_ = ::testing::internal::GetCapturedStdout();
    return code;
  }
  std::string list() const { return readFile(dir_.file("QBBS/ECHOMAIL.BBS")); }

  std::string output_;
};

TEST_F(BasePost, TheListStaysSortedWithEachRecordOnce) {
  struct Case {
    const char* what;
    std::string before;  // "-" for no file
    uint16_t record;
    std::string after;
  };
  const Case cases[] = {
      {"no list yet", "-", 4, words({4})},
      {"empty list", "", 4, words({4})},
      {"all below: appended", words({1, 3}), 4, words({1, 3, 4})},
      {"one above: sorted in", words({1, 9}), 4, words({1, 4, 9})},
      {"unsorted list: sorted", words({9, 1, 5}), 4, words({1, 4, 5, 9})},
      {"already listed", words({4, 7}), 4, words({4, 7})},
      {"listed twice before", words({2, 2, 7}), 4, words({2, 4, 7})},
      {"odd last byte dropped", words({1}) + "x", 4, words({1, 4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir_.file("QBBS/ECHOMAIL.BBS");
    // Keeps one case's list out of the next; the result is ignored because the file may not exist
    // yet.
    std::remove(name.c_str());
    if (c.before != "-") writeFile(name, c.before);
    listForExport(c.record);
    EXPECT_EQ(list(), c.after);
  }
}

TEST_F(BasePost, EchoAreaLocalBoardAndAreasThatTakeNothing) {
  ASSERT_EQ(post(onArea("FIDO.TECH"), "One\r"), 0);
  EXPECT_EQ(output_, "Message #1 on board 1 (FIDO.TECH), listed in ECHOMAIL.BBS for the export\r\n");
  PostOptions local;
  local.board = 2;
  local.isPrivate = true;
  ASSERT_EQ(post(local, "Two\r"), 0);
  EXPECT_EQ(output_, "Message #2 on board 2 (LOCAL.ONLY), a local message\r\n");
  // No area names board 9, yet the message is accepted, and the console line carries no tag.
  local.board = 9;
  ASSERT_EQ(post(local, "Three\r"), 0);
  EXPECT_EQ(output_, "Message #3 on board 9, a local message\r\n");
  PostOptions echoByBoard;
  echoByBoard.board = 1;
  ASSERT_EQ(post(echoByBoard, "Four\r"), 0);
  // Records count from 0 and messages from 1, so #1 and #4 are listed as 0 and 3. The fourth was
  // posted by board number and is listed like one posted by tag.
  EXPECT_EQ(list(), words({0, 3}));

  const BaseCheck c = checkBase(dir_.file("QBBS"));
  ASSERT_TRUE(c.consistent()) << c.report();
  ASSERT_EQ(c.messages.size(), 4u);
  const std::string hdr = readFile(dir_.file("QBBS/MSGHDR.BBS"));
  // Attributes: local + waiting for the echo area, local (+ private) elsewhere.
  EXPECT_EQ(static_cast<uint8_t>(hdr[0 * 187 + 24]), 0x60);
  // Headers are 187 bytes apart with the attributes at offset 24. 0x40 is local, 0x20 waiting for
  // export and 0x08 private; isPrivate was still set for board 9.
  EXPECT_EQ(static_cast<uint8_t>(hdr[1 * 187 + 24]), 0x48);
  EXPECT_EQ(static_cast<uint8_t>(hdr[2 * 187 + 24]), 0x48);
  EXPECT_EQ(static_cast<uint8_t>(hdr[3 * 187 + 24]), 0x60);
  EXPECT_EQ(c.messages[0].text.find("\001MSGID: 2:250/100 "), 0u) << c.messages[0].text;

  PostOptions missing = onArea("NO.SUCH");
  EXPECT_EQ(post(missing, "x\r"), 1);
  EXPECT_EQ(post(onArea("PASS.THRU"), "x\r"), 1);
  // Both refusals come before the base is opened, so the count stays at 4.
  EXPECT_EQ(checkBase(dir_.file("QBBS")).messages.size(), 4u);
}

TEST_F(BasePost, TextsTheExportCouldNotReadAreRefused) {
  settings.MSGBUFSIZE = 2048;
  const PostOptions o = onArea("FIDO.TECH");
  const uint32_t limit = exportableTextLimit(o, "FIDO.TECH");
  // 2048 - 512, less the date (20), "All", "Sysop", "Subject" with their
  // NULs and "AREA:FIDO.TECH\r".
  EXPECT_EQ(limit, 2048u - 512 - 20 - 4 - 6 - 8 - 15);
  const size_t frame = echomailText(o, NetAddress{}, "", 0).size() - 2;  // less "()" of no address
  // frame is what echomailText adds around an empty body. The 20 spare bytes leave room for the
  // configured address, which is longer than the empty one, and for the CR.
  const std::string fits(limit - frame - 20, 'x');
  EXPECT_EQ(post(o, fits + "\r"), 0);
  // The limit is 1483, and this body with its CR is already 1484 bytes before anything is added
  // around it.
  EXPECT_EQ(post(o, std::string(limit, 'x') + "\r"), 1);
  // A local board is not exported: only the base's own limit counts.
  PostOptions local;
  local.board = 2;
  EXPECT_EQ(post(local, std::string(limit * 2, 'x') + "\r"), 0);
  // The refused text left no message behind; only the fitting one and the local one count.
  EXPECT_EQ(checkBase(dir_.file("QBBS")).messages.size(), 2u);
}

}  // namespace
}  // namespace vorlan::test
