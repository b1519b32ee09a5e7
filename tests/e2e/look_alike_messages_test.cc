// Two different messages with the same date, names and subject in one area,
// through whole runs of the real binary: both are tossed and passed on, and
// copies of either are still caught as duplicates, in the run and later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/toss_fixture.h"

namespace vorlan::test {
namespace {

std::string message(const std::string& serial) {
  return echoJson("FIDO.TECH", "Meeting tonight", "Text of " + serial + "\\n",
                  "\"kludges\": [\"MSGID: 2:250/1 " + serial + "\"], \"seen_by\": [\"2:250/1\"], "
                  "\"path\": [\"2:250/1\"]");
}

std::string packetOf(const std::vector<std::string>& serials) {
  std::string j = "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"date\": \"2026-03-01 12:00:00\", \"messages\": [";
  for (size_t i = 0; i < serials.size(); ++i) j += (i ? ", " : "") + message(serials[i]);
  return j + "]}";
}

int countIn(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

std::string forwarded(const TossSystem& s) {
  std::string all;
  for (const std::string& name : listDir(s.path("TEMP"))) all += readFile(s.path("TEMP/" + name));
  return all;
}

TEST(LookAlikeMessages, BothGoThroughAndCopiesOfEitherAreDuplicates) {
  TossSystem s("", "1 FIDO.TECH 2:250/1 2\r\n");
  // The pair, then a copy of the first behind the second.
  s.packet("0000ABCD.PKT", packetOf({"0000aaaa", "0000bbbb", "0000aaaa"}));
  RunResult r = s.run({"0000ABCD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto board = s.board();
  ASSERT_EQ(board.size(), 2u) << r.output;
  EXPECT_NE(board[0].text.find("\x01MSGID: 2:250/1 0000aaaa\rText of 0000aaaa\r"), std::string::npos);
  EXPECT_NE(board[1].text.find("\x01MSGID: 2:250/1 0000bbbb\rText of 0000bbbb\r"), std::string::npos);
  auto dup = s.stored("DUP");
  ASSERT_EQ(dup.size(), 1u);
  EXPECT_NE(dup[0].text.find("Text of 0000aaaa"), std::string::npos);
  const std::string out = forwarded(s);
  EXPECT_EQ(countIn(out, "Text of 0000aaaa\r"), 1);
  EXPECT_EQ(countIn(out, "Text of 0000bbbb\r"), 1);
  EXPECT_EQ(readFile(s.path("VORLAN.MID")).size(), 16u + 10920u * 8u);
  EXPECT_EQ(s.log(), "");

  // Next run: copies of both are duplicates, a third look-alike is new.
  s.packet("0000ABCE.PKT", packetOf({"0000bbbb", "0000aaaa", "0000cccc"}));
  r = s.run({"0000ABCE"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(s.board().size(), 3u) << r.output;
  EXPECT_EQ(s.stored("DUP").size(), 3u);

  // VORLAN.DUP is as it always was: the checker finds it sound.
  RunResult check = runProgram("vlcheck", {}, s.path(""));
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Without VORLAN.MID (lost, or never written by an older version) the ring
// decides alone, as before: a look-alike is then taken for a duplicate.
TEST(LookAlikeMessages, WithoutTheRecordTheRingDecidesAsBefore) {
  TossSystem s("", "1 FIDO.TECH 2:250/1 2\r\n");
  s.packet("0000ABCD.PKT", packetOf({"0000aaaa"}));
  ASSERT_EQ(s.run({"0000ABCD"}).exitCode, 0);
  ASSERT_EQ(std::remove(s.path("VORLAN.MID").c_str()), 0);
  s.packet("0000ABCE.PKT", packetOf({"0000bbbb"}));
  RunResult r = s.run({"0000ABCE"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("(duplicate message)"), std::string::npos) << r.output;
  EXPECT_EQ(s.board().size(), 1u);
}

}  // namespace
}  // namespace vorlan::test
