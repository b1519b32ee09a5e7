// Large messages through whole runs of the real binary: what the default
// buffer carries in and out, and what is set aside, logged and kept for the
// sysop when a message is larger than the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/toss_fixture.h"

namespace vorlan::test {
namespace {

const char* const kAreas = "1 FIDO.TECH 2:250/1 2\r\n";

// At least `bytes` of text in lines of 70 characters, as the packet writer
// takes it ("\\n" becomes a CR).
std::string bodyOf(size_t bytes) {
  std::string line(69, 'x');
  std::string body;
  for (size_t i = 0, size = 0; size < bytes; ++i, size += 70) {
    const std::string n = std::to_string(i);
    body += n + line.substr(n.size()) + "\\n";
  }
  return body;
}

// The last line of such a body as the message carries it.
std::string lastLineOf(const std::string& body) {
  const size_t start = body.rfind("\\n", body.size() - 3) + 2;
  return body.substr(start, body.size() - 2 - start) + "\r";
}

std::string packetWith(const std::string& body) {
  return "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"date\": \"2026-03-01 12:00:00\", "
         "\"messages\": [" +
         echoJson("FIDO.TECH", "Big one", body, "\"seen_by\": [\"2:250/1\"], \"path\": [\"2:250/1\"]") +
         "]}";
}

std::vector<std::string> logLines(const TossSystem& s) {
  std::vector<std::string> out;
  const std::string log = s.log();
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find("\r\n", at);
    if (end == std::string::npos) break;
    out.push_back(log.substr(at + 21, end - at - 21));  // without the date
    at = end + 2;
  }
  return out;
}

// What waits in MAILPATH, without this system's own bundle attaches.
std::vector<StoredMessage> waitingMail(const TossSystem& s) {
  std::vector<StoredMessage> out;
  for (auto& m : s.stored("MAIL")) {
    if (m.from != "ArcMail") out.push_back(m);
  }
  return out;
}

std::string tempPackets(const TossSystem& s) {
  std::string all;
  for (const std::string& name : listDir(s.path("TEMP"))) {
    if (name.size() > 4 && (name.substr(name.size() - 4) == ".PKT" || name.substr(name.size() - 4) == ".pkt")) {
      all += readFile(s.path("TEMP/" + name));
    }
  }
  return all;
}

// Without a MSGBUFSIZE line, a 60 KB message is tossed onto its board and
// passed on whole, and nothing is logged.
TEST(LargeMessages, SixtyKilobytesGoThroughWithTheDefaultBuffer) {
  TossSystem s("", kAreas);
  const std::string body = bodyOf(60000);
  s.packet("0000ABCD.PKT", packetWith(body));
  RunResult r = s.run({"0000ABCD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("too large"), std::string::npos) << r.output;
  auto board = s.board();
  ASSERT_EQ(board.size(), 1u);
  const std::string lastLine = lastLineOf(body);
  EXPECT_NE(board[0].text.find(lastLine), std::string::npos);
  EXPECT_GT(board[0].text.size(), 60000u);
  const std::string out = tempPackets(s);
  EXPECT_NE(out.find(lastLine), std::string::npos);
  EXPECT_NE(out.find("SEEN-BY: 250/1 2 100\r\x01PATH: 250/1 100\r"), std::string::npos);
  EXPECT_EQ(s.log(), "");
}

// Beyond 65000 bytes: stored whole in MAILPATH with its AREA: line and logged
// once when it arrives (the netmail directory scan of the same run says
// "(message too big)" but does not log it twice); every later run logs it
// again, with the same size, until the sysop deals with it.
TEST(LargeMessages, BeyondTheBufferIsSetAsideAndLoggedUntilHandled) {
  TossSystem s("", kAreas);
  const std::string body = bodyOf(66000);
  s.packet("0000ABCD.PKT", packetWith(body));
  RunResult r = s.run({});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("*** message too large ***"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("1.MSG:  (message too big)"), std::string::npos) << r.output;
  EXPECT_TRUE(s.board().empty());
  EXPECT_EQ(tempPackets(s), "");
  auto mail = waitingMail(s);
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].text.find("AREA:FIDO.TECH\r"), 0u);
  const size_t size = mail[0].text.size();
  EXPECT_GT(size, 66000u);
  EXPECT_EQ(mail[0].text.back(), '\0');
  const std::string sizeText = "(" + std::to_string(size) + " bytes)";
  EXPECT_EQ(logLines(s), (std::vector<std::string>{"Message 1 of 0000ABCD.PKT for FIDO.TECH is too large " +
                                                   sizeText + ", stored as MAIL/1.MSG"}));

  r = s.run({});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(logLines(s).size(), 2u);
  EXPECT_EQ(logLines(s)[1], "MAIL/1.MSG for FIDO.TECH is too large " + sizeText + ", left in place");
  EXPECT_EQ(waitingMail(s).size(), 1u);
  EXPECT_TRUE(s.board().empty());
}

// A control file that sets a small buffer keeps it; the message it sets
// aside is tossed from MAILPATH by the first run after the line is removed,
// as the README tells the sysop.
TEST(LargeMessages, SetBufferIsKeptAndRaisingItTossesTheMessageLater) {
  TossSystem s("MSGBUFSIZE 16384\r\n", kAreas);
  const std::string body = bodyOf(20000);
  s.packet("0000ABCD.PKT", packetWith(body));
  RunResult r = s.run({"0000ABCD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(s.board().empty());
  ASSERT_EQ(waitingMail(s).size(), 1u);
  ASSERT_EQ(logLines(s).size(), 1u);

  s.writeControl("");
  r = s.run({});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto board = s.board();
  ASSERT_EQ(board.size(), 1u);
  EXPECT_GT(board[0].text.size(), 20000u);
  EXPECT_TRUE(waitingMail(s).empty());
  EXPECT_EQ(logLines(s).size(), 1u);
}

// A local message of 60 KB is exported with the default buffer; one beyond
// it stays waiting in the base, logged on every export scan.
TEST(LargeMessages, LocalMessagesAreExportedOrLoggedAsTooLarge) {
  TossSystem s("", kAreas);
  for (size_t bytes : {60000u, 70000u}) {
    const std::string file = s.path("body.txt");
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i) text += "Local line " + std::to_string(i) + "\n";
    writeFile(file, text);
    RunResult p = runProgram("/usr/bin/python3",
                             {sourcePath("tools/bbs_post.py"), s.path("QBBS"), "--board", "1",
                              "--subject", "Long " + std::to_string(bytes), "--body-file", file,
                              "--address", "2:250/100"},
                             s.path(""));
    ASSERT_EQ(p.exitCode, 0) << p.output;
  }
  RunResult r = s.run({"-O"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string out = tempPackets(s);
  EXPECT_NE(out.find("Long 60000"), std::string::npos);
  EXPECT_NE(out.find("Local line 3000\r"), std::string::npos);
  EXPECT_EQ(out.find("Long 70000"), std::string::npos);
  auto lines = logLines(s);
  ASSERT_EQ(lines.size(), 1u) << s.log();
  EXPECT_EQ(lines[0].find("Local message #2 for FIDO.TECH is too large ("), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" bytes), not exported"), std::string::npos) << lines[0];

  r = s.run({"-O"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(logLines(s).size(), 2u);
}

}  // namespace
}  // namespace vorlan::test
