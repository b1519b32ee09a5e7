// Files around tossing: bad packets set aside under stepped names, sweeps
// that never loop on a file that stays, and the re-toss of stored messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/toss_fixture.h"

namespace vorlan::test {
namespace {

// Checks what happens to the files themselves when a packet is bad, cut short or cannot be moved,
// and when a stored message is tossed again. The packet tests write damaged files straight into
// the inbound directory, run the tosser and look at HOLD and the log. The re-toss test uses
// storedMessage, which lays out a 190-byte message header by hand, so that the attribute bits and
// the text are exactly what the row wants.
std::string storedMessage(const std::string& subject, const std::string& text, uint16_t attribute = 0) {
  std::string h(190, '\0');
  // Replacing as many bytes as are written keeps the header at 190 bytes, and the zeros left
  // behind end each string. The 60-character subject still fits its 72-byte field.
  auto put = [&](size_t at, const std::string& v) { h.replace(at, v.size(), v); };
  put(0, "Jane");
  put(36, "All");
  put(72, subject);
  put(144, "01 Mar 26  11:59:00");
  std::string words;
  // Thirteen words of two bytes fill 164 to 189, the end of the header. The attribute is the
  // twelfth, at offset 186. It is cast to int because the braced list must have a single type.
  for (int w : {0, 100, 1, 0, 250, 250, 2, 2, 0, 0, 0, static_cast<int>(attribute), 0}) put16(words, static_cast<uint16_t>(w));
  h.replace(164, words.size(), words);
  return h + text + std::string(1, '\0');
}

TEST(TossFiles, BadPacketsOfOneNameGetSteppedNames) {
  TossSystem s("", "1 FIDO.TECH 2:250/1\r\n");
  // The files of earlier rounds stay in HOLD, so each round finds one more name taken and the last
  // letter moves on: PKT, PKU, PKV.
  for (const char* expected : {"HOLD/0000ABCD.PKT", "HOLD/0000ABCD.PKU", "HOLD/0000ABCD.PKV"}) {
    writeFile(s.path("0000ABCD.PKT"), "short");  // not even a header
    RunResult r = s.run({"0000ABCD"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(exists(s.path(expected))) << expected;
    EXPECT_FALSE(exists(s.path("0000ABCD.PKT")));
  }
  EXPECT_EQ(readFile(s.path("HOLD/0000ABCD.PKU")), "short");
}

// Every name up to the one ending in Z is taken in HOLDPATH: the packet stays,
// is logged, and the sweep goes on with the next packet instead of finding the
// same one forever.
TEST(TossFiles, PacketThatCannotBeMovedIsPassedOver) {
  TossSystem s("", "1 FIDO.TECH 2:250/1\r\n");
  // Seven files, T to Z, use up every name the stepping can reach.
  for (char c = 'T'; c <= 'Z'; ++c) writeFile(s.path(std::string("HOLD/00000001.PK") + c), "taken");
  writeFile(s.path("00000001.PKT"), "bad one");
  writeFile(s.path("00000002.PKT"), "bad two");
  RunResult r = s.run({"*"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFile(s.path("00000001.PKT")), "bad one");
  EXPECT_NE(s.log().find("00000001.PKT could not be moved to HOLD/, left in place"), std::string::npos)
      << s.log();
  EXPECT_TRUE(exists(s.path("HOLD/00000002.PKT")));
  EXPECT_FALSE(exists(s.path("00000002.PKT")));
}

TEST(TossFiles, TruncatedPacketIsTossedAsFarAsItGoesAndKept) {
  TossSystem s("", "1 FIDO.TECH 2:250/1\r\n");
  s.packet("0000ABCD.PKT",
           "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [{\"area\": \"FIDO.TECH\", "
           "\"subject\": \"A\", \"date\": \"2026-03-01 11:59:00\", \"body\": \"Whole\\n\"}, "
           "{\"area\": \"FIDO.TECH\", \"subject\": \"B\", \"date\": \"2026-03-01 11:59:00\", "
           "\"body\": \"Cut off here and more\\n\"}]}");
  std::string data = readFile(s.path("0000ABCD.PKT"));
  // Ten bytes off the end remove the packet's end mark and the tail of the second message. Both
  // messages are still expected on the board, the second one shortened.
  writeFile(s.path("0000ABCD.PKT"), data.substr(0, data.size() - 10));
  RunResult r = s.run({"0000ABCD"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(s.board().size(), 2u);
  EXPECT_TRUE(exists(s.path("HOLD/0000ABCD.PKT")));
  EXPECT_NE(s.log().find("0000ABCD.PKT is a bad packet!"), std::string::npos);
  // Tossed again from HOLDPATH later, its messages are duplicates.
}

struct RetossCase {
  const char* name;
  std::string file;
  bool retossed;
  const char* console;
};

// A re-toss is stricter than inbound tossing: a lower-case tag, accepted from a packet, leaves the
// stored message where it is. A blank after the colon is accepted in both. The local bit also
// keeps a message from being re-tossed.
TEST(TossFiles, RetossOfStoredMessages) {
  const std::string subject60(60, 's');
  const std::vector<RetossCase> cases = {
      {"echomail for a known area", storedMessage(subject60, "AREA:FIDO.TECH\rBody\r"), true,
       "5.MSG: FIDO.TECH (#1) "},
      {"one blank after the colon", storedMessage("S", "AREA: FIDO.TECH\rBody\r"), true, "5.MSG: "},
      {"local bit", storedMessage("S", "AREA:FIDO.TECH\rBody\r", 0x0100), false, "5.MSG: "},
      {"lower-case tag", storedMessage("S", "AREA:fido.tech\rBody\r"), false, "5.MSG: "},
      {"unknown area", storedMessage("S", "AREA:NOWHERE\rBody\r"), false, "5.MSG: "},
      {"shorter than its header", std::string(100, 'x'), false, "5.MSG: "},
      {"larger than the buffer", storedMessage("S", "AREA:FIDO.TECH\r" + std::string(1200, 'x')), false,
       "5.MSG:  (message too big)\r\n"},
  };
  for (const RetossCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer of 1024 bytes is what makes the row with 1200 x's too big.
    TossSystem s("MSGBUFSIZE 1024\r\n", "1 FIDO.TECH 2:250/1\r\n");
    writeFile(s.path("MAIL/5.MSG"), c.file);
    RunResult r = s.run({"MAIL/5.MSG"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(c.console), std::string::npos) << r.output;
    // The file may go only once its message is on the board; in the other rows it must stay, or
    // the message would be lost.
    EXPECT_EQ(exists(s.path("MAIL/5.MSG")), !c.retossed);
    auto board = s.board();
    ASSERT_EQ(board.size(), c.retossed ? 1u : 0u);
    if (c.retossed) {
      EXPECT_TRUE(board[0].subject == subject60 || board[0].subject == "S");
    }
  }
}

}  // namespace
}  // namespace vorlan::test
