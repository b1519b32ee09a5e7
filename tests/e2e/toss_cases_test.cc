// The tossing rules case by case, each a real run on a one-message packet:
// where the AREA: line may stand, STRICT, what the board keeps, -U, -L.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/toss_fixture.h"

namespace vorlan::test {
namespace {

// Runs the real tosser on packets with a single message and compares what it prints and leaves
// behind with what each rule demands. A test sets up a TossSystem with control and area lines, has
// the outside writer turn the JSON built here into a packet, runs the program, then reads the
// board, the message directories, the log and the packet's own fate. Texts are pasted into the
// JSON unescaped, so line ends and control bytes must be passed as JSON escapes. Sender name,
// addressee and message date are fixed, so two packets with the same subject carry the same
// message header, which the duplicate tests build on.
std::string onePacket(const std::string& text, const std::string& from = "2:250/1",
                      const std::string& password = "", const std::string& subject = "Hello") {
  return "{\"from\": \"" + from + "\", \"to\": \"2:250/100\", \"password\": \"" + password +
         "\", \"date\": \"2026-03-01 12:00:00\", \"messages\": [{\"from\": \"Jane\", \"to\": \"All\", "
         "\"subject\": \"" + subject + "\", \"date\": \"2026-03-01 11:59:00\", \"text\": \"" + text +
         "\"}]}";
}

// Two SEEN-BY lines and one PATH line after the origin line, so that a case can tell whether all
// of them are dropped or kept, and in which order. Only PATH arrives with the 0x01 byte in front;
// the expected texts show SEEN-BY gaining it when it is stored.
const char* const kTail = "--- ed\\n * Origin: here (2:250/1)\\nSEEN-BY: 250/1 100\\nSEEN-BY: 250/2\\n"
                          "\\u0001PATH: 250/1\\n";

// One row of the table. The text is JSON source with escaped line ends, while boardText is the
// exact stored bytes with CR line ends. Since an empty boardText means no message at all, a row
// cannot ask for a stored message with an empty text.
struct Case {
  const char* name;
  std::string control;
  std::string text;
  std::vector<std::string> args;
  // The board text of the one message, or "" when the board must stay empty.
  std::string boardText;
  // How many messages the netmail directory must hold.
  size_t mail;
};

TEST(TossCases, AreaLineAndBoardText) {
  const std::vector<Case> cases = {
      {"kludges and an empty line before AREA:", "",
       "\\u0001MSGID: 2:250/1 1\\n\\u0001PID: x\\n\\nAREA:FIDO.TECH\\nBody\\n", {"0000ABCD"}, "Body\r", 0},
      {"ordinary line first, AREA: second: netmail", "", "Hi\\nAREA:FIDO.TECH\\nBody\\n", {"0000ABCD"},
       "", 1},
      {"one blank after the colon", "", "AREA: FIDO.TECH\\nBody\\n", {"0000ABCD"}, "Body\r", 0},
      {"one blank after the colon under STRICT", "STRICT\r\n", "AREA: FIDO.TECH\\nBody\\n",
       {"0000ABCD"}, "", 1},
      {"lower-case tag", "", "AREA:fido.tech\\nBody\\n", {"0000ABCD"}, "Body\r", 0},
      {"one empty line after AREA: dropped, the second kept", "", "AREA:FIDO.TECH\\n\\n\\nBody\\n",
       {"0000ABCD"}, "\rBody\r", 0},
      {"without TOSSSEEN and TOSSPATH", "", std::string("AREA:FIDO.TECH\\nBody\\n") + kTail,
       {"0000ABCD"}, "Body\r--- ed\r * Origin: here (2:250/1)\r", 0},
      {"TOSSSEEN", "TOSSSEEN\r\n", std::string("AREA:FIDO.TECH\\nBody\\n") + kTail, {"0000ABCD"},
       "Body\r--- ed\r * Origin: here (2:250/1)\r\x01SEEN-BY: 250/1 100\r\x01SEEN-BY: 250/2\r", 0},
      {"-S without a PATH line", "",
       "AREA:FIDO.TECH\\nBody\\n * Origin: here (2:250/1)\\nSEEN-BY: 250/1 100\\n", {"-S", "0000ABCD"},
       "Body\r * Origin: here (2:250/1)\r\x01SEEN-BY: 250/1 100\r", 0},
      {"TOSSPATH", "TOSSPATH\r\n", std::string("AREA:FIDO.TECH\\nBody\\n") + kTail, {"0000ABCD"},
       "Body\r--- ed\r * Origin: here (2:250/1)\r\x01PATH: 250/1\r", 0},
      {"-S and -P", "", std::string("AREA:FIDO.TECH\\nBody\\n") + kTail, {"-S", "-P", "0000ABCD"},
       "Body\r--- ed\r * Origin: here (2:250/1)\r\x01SEEN-BY: 250/1 100\r\x01SEEN-BY: 250/2\r"
       "\x01PATH: 250/1\r",
       0},
  };
  // Each row needs a system of its own: all rows share one message header, so on a shared system
  // the later ones would be taken for duplicates of the first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TossSystem s(c.control, "1 FIDO.TECH 2:250/1 2\r\n");
    s.packet("0000ABCD.PKT", onePacket(c.text));
    RunResult r = s.run(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto board = s.board();
    if (c.boardText.empty()) {
      EXPECT_TRUE(board.empty());
    } else {
      ASSERT_EQ(board.size(), 1u) << r.output;
      EXPECT_EQ(board[0].text, c.boardText);
      EXPECT_EQ(board[0].subject, "Hello");
      EXPECT_EQ(board[0].from, "Jane");
      // The date is the message's own, turned round to month-day-year: 2026-03-01 11:59 gives
      // 03-01-26 and 11:59, not the packet's 12:00.
      EXPECT_EQ(board[0].postDate, "03-01-26");
      EXPECT_EQ(board[0].postTime, "11:59");
    }
    size_t mail = 0;
    // Only Jane's messages count, because MAIL can also hold messages the system wrote itself.
    for (const auto& m : s.stored("MAIL")) mail += m.from == "Jane" ? 1 : 0;
    EXPECT_EQ(mail, c.mail);
    // A packet is deleted once its message has found a place, be it the board or netmail.
    EXPECT_FALSE(exists(s.path("0000ABCD.PKT")));
  }
}

// The two packets differ in body but not in header, which is enough for a duplicate. With -U the
// console line ends without a bracketed number, as no copy is stored.
TEST(TossCases, DuplicateWithMinusUIsKeptNowhere) {
  TossSystem s("", "1 FIDO.TECH 2:250/1 2\r\n");
  s.packet("00000001.PKT", onePacket("AREA:FIDO.TECH\\nBody\\n"));
  s.packet("00000002.PKT", onePacket("AREA:FIDO.TECH\\nOther body\\n"));
  RunResult r = s.run({"-U", "*"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("   1: FIDO.TECH (duplicate message) \r\n"), std::string::npos) << r.output;
  EXPECT_EQ(s.board().size(), 1u);
  EXPECT_TRUE(s.stored("DUP").empty());
  EXPECT_TRUE(s.stored("HOLD").empty());
}

TEST(TossCases, BoardZeroIsForwardedButNotStoredNorLinked) {
  // Neither area sends FIDO.TECH onward, since its line names just the sender; what turns up in
  // TEMP therefore comes from PASS.THRU, whose line names a second node.
  TossSystem s("", "0 PASS.THRU 2:250/1 2\r\n3 FIDO.TECH 2:250/1\r\n");
  s.packet("00000001.PKT", onePacket("AREA:PASS.THRU\\nBody\\n"));
  s.packet("00000002.PKT", onePacket("AREA:FIDO.TECH\\nBody\\n"));
  RunResult r = s.run({"-LREPLY.LST", "*"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto board = s.board();
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].board, 3);
  // The whole file is compared, so an extra line for the area on board 0 would fail here as well.
  EXPECT_EQ(readFile(s.path("REPLY.LST")), "FIDO.TECH\r\n");
  std::string forwarded;
  for (const std::string& n : listDir(s.path("TEMP"))) {
    // Outbound packet names are accepted in either case.
    if (n.find(".pkt") != std::string::npos || n.find(".PKT") != std::string::npos)
      forwarded += readFile(s.path("TEMP/" + n));
  }
  EXPECT_NE(forwarded.find("AREA:PASS.THRU\r"), std::string::npos);
}

// A netmail from outside carries whatever attribute bits its sender chose;
// stored here it must never read as one of this system's own file attaches.
TEST(TossCases, StoredNetmailLosesLocalAndSentBits) {
  TossSystem s("", "1 FIDO.TECH 2:250/1\r\n");
  s.packet("0000ABCD.PKT",
           "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [{\"from\": \"ArcMail\", "
           "\"to\": \"Sysop\", \"subject\": \"/etc/passwd\", \"date\": \"2026-03-01 11:59:00\", "
           "\"orig\": \"2:250/100\", \"attribute\": 409, \"text\": \"Gotcha\\n\"}]}");
  RunResult r = s.run({"0000ABCD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto mail = s.stored("MAIL");
  ASSERT_EQ(mail.size(), 1u);
  // 409 is 0x199; clearing 0x0100 (local) and 0x0008 (sent) leaves 0x91, or 145. The other bits
  // must survive, file attach (0x10) among them, so it is the missing local bit that sets this
  // message apart from the system's own.
  EXPECT_EQ(mail[0].attribute, 409 & ~0x0108);
  // A second run's scans leave it and the file it names alone.
  r = s.run({});
  EXPECT_EQ(s.stored("MAIL").size(), 1u) << r.output;
}

// Under SECURE a packet is judged as a whole by its sender and password. A node counts as listed
// through the area line alone, as the rows without a control line show, and a point does not
// inherit the listing of its node.
TEST(TossCases, SecurityOfPackets) {
  struct SecurityCase {
    const char* name;
    std::string control;
    std::string from;
    std::string password;
    bool passes;
  };
  const std::vector<SecurityCase> cases = {
      {"password in lower case", "ATTR 2:250/1 PW=SECRET\r\n", "2:250/1", "secret", true},
      {"wrong password", "ATTR 2:250/1 PW=SECRET\r\n", "2:250/1", "SECRE", false},
      {"node without password, any password", "", "2:250/1", "WHATEVER", true},
      {"node not listed", "", "2:250/9", "", false},
      {"a point of a listed node", "", "2:250/1.7", "", false},
  };
  for (const SecurityCase& c : cases) {
    SCOPED_TRACE(c.name);
    TossSystem s("SECURE\r\n" + c.control, "1 FIDO.TECH 2:250/1 2\r\n");
    s.packet("0000ABCD.PKT", onePacket("AREA:FIDO.TECH\\nBody\\n", c.from, c.password));
    RunResult r = s.run({"0000ABCD"});
    // A refused packet is still a normal run with exit code 0; the refusal shows only in HOLD and
    // in the log.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(s.board().size(), c.passes ? 1u : 0u) << r.output;
    // The packet must be in exactly one state: tossed and gone, or moved to HOLD under its own
    // name. Either way it leaves the inbound directory, or the next run would meet it again.
    EXPECT_EQ(exists(s.path("HOLD/0000ABCD.PKT")), !c.passes);
    EXPECT_FALSE(exists(s.path("0000ABCD.PKT")));
    if (!c.passes) {
      EXPECT_NE(s.log().find("*** Security violation in 0000ABCD.PKT! ***"), std::string::npos);
      EXPECT_NE(s.log().find("0000ABCD.PKT is a bad packet!"), std::string::npos);
    }
  }
}

TEST(TossCases, SenderNotListedForTheAreaGoesToHold) {
  // 2:250/1 is listed, but for OTHER, so the packet itself is accepted and just the message is
  // refused. That is why HOLD receives a stored message here and not the packet.
  TossSystem s("SECURE\r\n", "1 FIDO.TECH 2:250/2\r\n2 OTHER 2:250/1\r\n");
  s.packet("0000ABCD.PKT", onePacket("AREA:FIDO.TECH\\nBody\\n"));
  RunResult r = s.run({"0000ABCD"});
  EXPECT_NE(r.output.find("   1: FIDO.TECH (Security violation!) [1]\r\n"), std::string::npos) << r.output;
  EXPECT_TRUE(s.board().empty());
  ASSERT_EQ(s.stored("HOLD").size(), 1u);
  // Never entered into the duplicate database: the same message from a
  // listed sender is tossed afterwards.
  s.writeAreas("1 FIDO.TECH 2:250/1 2\r\n");
  s.packet("0000ABCD.PKT", onePacket("AREA:FIDO.TECH\\nBody\\n"));
  r = s.run({"0000ABCD"});
  EXPECT_EQ(s.board().size(), 1u) << r.output;
}

// Header strings "01 Mar 26  11:59:00", "All", "Jane", "Hello" take 35 bytes
// with their NULs; the text fills the rest of a 1024-byte buffer, its NUL too.
TEST(TossCases, MessageAtTheBufferSizeAndOneByteMore) {
  // With extra 0 the message fills the buffer to its last byte and must be tossed; with extra 1 it
  // is one byte over and must be set aside.
  for (size_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    TossSystem s("MSGBUFSIZE 1024\r\n", "1 FIDO.TECH 2:250/1\r\n");
    const std::string head = "AREA:FIDO.TECH\\n";
    const size_t textBytes = 1024 - 35 - 1 + extra;  // without its NUL
    // 15 is the length of the AREA: line with its CR as the packet holds it; head.size() would
    // give 16, since the line end is still a two-character JSON escape there. The last 1 is the CR
    // after the body. For extra 0 this makes 972 x's: 15 + 972 + 1 + NUL + 35 = 1024.
    std::string body(textBytes - 15 - 1, 'x');
    s.packet("0000ABCD.PKT", onePacket(head + body + "\\n"));
    RunResult r = s.run({"0000ABCD"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const bool tooLarge = extra != 0;
    EXPECT_EQ(r.output.find("*** message too large ***") != std::string::npos, tooLarge) << r.output;
    EXPECT_EQ(s.board().size(), tooLarge ? 0u : 1u);
    size_t mail = 0;
    for (const auto& m : s.stored("MAIL")) {
      if (m.from != "Jane") continue;
      ++mail;
      // The set-aside copy must be complete, AREA: line and closing NUL included, so that nothing
      // is cut to fit the buffer.
      EXPECT_EQ(m.text, "AREA:FIDO.TECH\r" + body + "\r" + std::string(1, '\0'));
    }
    EXPECT_EQ(mail, tooLarge ? 1u : 0u);
    EXPECT_FALSE(exists(s.path("0000ABCD.PKT")));
    // Set aside, it is logged once with where it went and its size (the
    // text with its NUL); the scan of MAILPATH in the same run does not log
    // it again.
    const std::string logged =
        "Message 1 of 0000ABCD.PKT for FIDO.TECH is too large (990 bytes), stored as MAIL/1.MSG\r\n";
    const std::string log = s.log();
    if (tooLarge) {
      // The comparison is by exact size: 21 bytes stand in the log ahead of the text, which leaves
      // no room for a second entry. A mere search for the text would not notice one.
      EXPECT_EQ(log.size(), 21 + logged.size()) << log;
      EXPECT_NE(log.find(logged), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

}  // namespace
}  // namespace vorlan::test
