// Whole tossing runs of the real binary on packets from the outside writer:
// every inbound message ends up exactly once where it belongs.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "e2e/toss_fixture.h"

namespace vorlan::test {
namespace {

// Tosses packets of mixed messages and accounts for every one of them afterwards. mixedMessages
// gives each message a unique ID in its text, packetJson wraps them for the outside writer, and
// after the run the tests look for those IDs on the board, in MAIL, DUP and HOLD, and in the
// outbound packets in TEMP. The kind of a message follows from its index, so the expected place
// can be worked out from the ID alone. The default sender and password match the control lines of
// the tests, and other values make a packet from a stranger.
std::string packetJson(const std::vector<std::string>& messages, const std::string& from = "2:250/1",
                       const std::string& password = "SECRET") {
  std::string j = "{\"from\": \"" + from + "\", \"to\": \"2:250/100\", \"password\": \"" + password +
                  "\", \"date\": \"2026-03-01 12:00:00\", \"messages\": [";
  for (size_t i = 0; i < messages.size(); ++i) j += (i ? ", " : "") + messages[i];
  return j + "]}";
}

std::string seenPath() { return "\"seen_by\": [\"2:250/1\"], \"path\": [\"2:250/1\"]"; }

// The six kinds of the mixed packet, message i of kind i % 6.
std::vector<std::string> mixedMessages(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const std::string id = "ID-" + std::to_string(i);
    const std::string subject = "Subject " + std::to_string(i);
    // Kind 4 repeats the subject from four messages earlier but has its own ID: message 10 is
    // titled "Subject 6" and says ID-10. It therefore counts as a duplicate by its header, while
    // its text can still be traced. The order matters, since the original has to be tossed first.
    switch (i % 6) {
      case 0: out.push_back(echoJson("FIDO.TECH", subject, id + "\\n", seenPath())); break;
      case 1: out.push_back(echoJson("PASS.THRU", subject, id + "\\n", seenPath())); break;
      case 2: out.push_back(echoJson("UNKNOWN.AREA", subject, id + "\\n")); break;
      case 3: out.push_back(echoJson("", subject, id + "\\n")); break;
      // The same header as the message of kind 0 before it: a duplicate.
      case 4: out.push_back(echoJson("FIDO.TECH", "Subject " + std::to_string(i - 4), id + "\\n")); break;
      default: out.push_back(echoJson("LOCKED.AREA", subject, id + "\\n")); break;
    }
  }
  return out;
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

int countIn(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// What tossing stored in MAIL, without this system's own file attaches.
std::vector<StoredMessage> tossedMail(const TossSystem& s) {
  std::vector<StoredMessage> out;
  for (auto& m : s.stored("MAIL")) {
    if (m.from != "ArcMail") out.push_back(m);
  }
  return out;
}

// The outbound packets of the run, still in TEMPPATH until archiving packs them.
std::vector<std::string> tempPackets(const TossSystem& s) {
  std::vector<std::string> out;
  for (const std::string& name : listDir(s.path("TEMP"))) {
    // The length test comes first because size() - 4 would wrap round for a shorter name and
    // substr would throw.
    if (name.size() > 4 && upper(name.substr(name.size() - 4)) == ".PKT") out.push_back(name);
  }
  return out;
}

std::string allTempPackets(const TossSystem& s) {
  std::string all;
  for (const std::string& name : tempPackets(s)) all += readFile(s.path("TEMP/" + name));
  return all;
}

// One message of each kind, so each outcome appears once and its console line can be checked word
// for word.
TEST(TossRun, OnePacketEveryMessageWhereItBelongs) {
  TossSystem s("SECURE\r\nATTR 2:250/1 PW=SECRET\r\n", kMixedAreas);
  s.packet("0000ABCD.PKT", packetJson(mixedMessages(6)));
  RunResult r = s.run({"0000ABCD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;

  EXPECT_NE(r.output.find("\r\n0000ABCD.PKT:\r\n   1: FIDO.TECH (#1) "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\r\n   2: PASS.THRU "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\r\n   3: UNKNOWN.AREA (area not found) [1]\r\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\r\n   4: [2]\r\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\r\n   5: FIDO.TECH (duplicate message) [1]\r\n"), std::string::npos) << r.output;
  // The number is [2] although HOLD ends up with one message, so the bracketed number must not be
  // read as a count of that directory.
  EXPECT_NE(r.output.find("\r\n   6: LOCKED.AREA (Security violation!) [2]\r\n"), std::string::npos)
      << r.output;

  auto board = s.board();
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].board, 1);
  EXPECT_EQ(board[0].subject, "Subject 0");
  // Position 0 means that the text starts with the ID: the AREA: line is gone from the board copy.
  EXPECT_EQ(board[0].text.find("ID-0\r"), 0u) << board[0].text;
  EXPECT_EQ(board[0].text.find("SEEN-BY"), std::string::npos);
  EXPECT_EQ(board[0].text.find("PATH"), std::string::npos);
  EXPECT_EQ(board[0].attributes & 0x60, 0);

  auto mail = tossedMail(s);
  ASSERT_EQ(mail.size(), 2u);
  // Netmail for an unknown area keeps its AREA: line, without which the area it was meant for
  // would be lost.
  EXPECT_EQ(mail[0].text.find("AREA:UNKNOWN.AREA\rID-2"), 0u);
  EXPECT_EQ(mail[1].text.find("ID-3"), 0u);
  auto dup = s.stored("DUP");
  ASSERT_EQ(dup.size(), 1u);
  EXPECT_NE(dup[0].text.find("ID-4"), std::string::npos);
  auto hold = s.stored("HOLD");
  ASSERT_EQ(hold.size(), 1u);
  EXPECT_NE(hold[0].text.find("ID-5"), std::string::npos);

  EXPECT_FALSE(exists(s.path("0000ABCD.PKT")));
  EXPECT_TRUE(exists(s.path("VORLAN.DUP")));
  EXPECT_EQ(tempPackets(s).size(), 3u);  // 2:250/2, /3 and /4
  const std::string forwarded = allTempPackets(s);
  // FIDO.TECH goes to two nodes and PASS.THRU to one, which makes the three packets above.
  EXPECT_EQ(countIn(forwarded, "ID-0\r"), 2);
  EXPECT_EQ(countIn(forwarded, "ID-1\r"), 1);
  for (const char* never : {"ID-2", "ID-3", "ID-4", "ID-5"}) EXPECT_EQ(countIn(forwarded, never), 0);
  // A refusal of a single message is reported on the console only; the log stays empty, unlike for
  // a refused packet.
  EXPECT_EQ(s.log(), "");

  // The same packet again: both echomail messages are duplicates now.
  s.packet("0000ABCD.PKT", packetJson(mixedMessages(6)));
  r = s.run({"0000ABCD"});
  EXPECT_NE(r.output.find("   1: FIDO.TECH (duplicate message) [2]"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("   2: PASS.THRU (duplicate message) [3]"), std::string::npos) << r.output;
  EXPECT_EQ(s.board().size(), 1u);
}

// Every inbound message, counted: found in exactly one destination.
TEST(TossRun, NothingLostNothingTwice) {
  TossSystem s("SECURE\r\nATTR 2:250/1 PW=SECRET\r\n", kMixedAreas);
  // Sixty messages make ten of each kind.
  const int count = 60;
  s.packet("00000001.PKT", packetJson(mixedMessages(count)));
  // A second packet from a stranger: set aside whole.
  s.packet("00000002.PKT", packetJson({echoJson("FIDO.TECH", "Stranger", "ID-STRANGER\\n")}, "2:250/77"));
  RunResult r = s.run({"*.PKT"});
  ASSERT_EQ(r.exitCode, 0) << r.output;

  std::vector<std::string> places;
  for (const auto& m : s.board()) places.push_back(m.text);
  for (const auto& m : tossedMail(s)) places.push_back(m.text);
  for (const char* d : {"DUP", "HOLD"}) {
    for (const auto& m : s.stored(d)) places.push_back(m.text);
  }
  // A refused packet lies in HOLD as a file, not as stored messages, so its raw bytes are searched
  // too.
  for (const std::string& name : listDir(s.path("HOLD"))) {
    if (name.find(".PKT") != std::string::npos) places.push_back(readFile(s.path("HOLD/" + name)));
  }
  const std::string forwarded = allTempPackets(s);
  for (int i = 0; i < count; ++i) {
    // The closing CR keeps ID-1 from matching inside ID-10 to ID-19.
    const std::string id = "ID-" + std::to_string(i) + "\r";
    int found = 0;
    for (const std::string& p : places) found += countIn(p, id);
    // Forwarded copies count just for the pass-through kind, which has no other place, and as one
    // however many nodes got it. Counting them for FIDO.TECH would add to the board copy and give
    // more than 1.
    if (i % 6 == 1) found += countIn(forwarded, id) > 0 ? 1 : 0;  // pass-through
    EXPECT_EQ(found, 1) << id;
  }
  int stranger = 0;
  for (const std::string& p : places) stranger += countIn(p, "ID-STRANGER");
  EXPECT_EQ(stranger, 1);
  EXPECT_NE(s.log().find("*** Security violation in 00000002.PKT! ***"), std::string::npos) << s.log();
  EXPECT_NE(s.log().find("00000002.PKT is a bad packet!"), std::string::npos) << s.log();
  EXPECT_FALSE(exists(s.path("00000001.PKT")));
  EXPECT_FALSE(exists(s.path("00000002.PKT")));
}

}  // namespace
}  // namespace vorlan::test
