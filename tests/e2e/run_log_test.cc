// What VORLAN.LOG holds at the higher LOGLEVELs, through the real binary: the
// run's start and end, each message set aside, the closing summary, and the
// error that ends a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/toss_fixture.h"
#include "support/archive_fixtures.h"

namespace vorlan::test {
namespace {

// The log's texts without their dates.
std::vector<std::string> logTexts(const std::string& log) {
  // The step to the next line is made in the body. A last line without CR LF runs to the end of
  // the log, and at then lands two past the size, which ends the loop.
  std::vector<std::string> out;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    // The date takes the first 21 characters. A line no longer than that is kept whole, so an odd
    // line still shows up in a comparison.
    out.push_back(line.size() > 21 ? line.substr(21) : line);
    at = end + 2;
  }
  return out;
}

// Six messages, each meant to end differently: stored on a board, passed through, unknown area, no
// area and so netmail, duplicate, and refused area. The fifth repeats the area and subject of the
// first and counts as its duplicate although the body differs.
std::string mixedPacket() {
  const std::string seen = "\"seen_by\": [\"2:250/1\"], \"path\": [\"2:250/1\"]";
  return "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"password\": \"SECRET\", "
         "\"date\": \"2026-03-01 12:00:00\", \"messages\": [" +
         echoJson("FIDO.TECH", "One", "ID-0\\n", seen) + ", " +
         echoJson("PASS.THRU", "Two", "ID-1\\n", seen) + ", " +
         echoJson("UNKNOWN.AREA", "Three", "ID-2\\n") + ", " + echoJson("", "Four", "ID-3\\n") +
         ", " + echoJson("FIDO.TECH", "One", "ID-4\\n") + ", " +
         echoJson("LOCKED.AREA", "Six", "ID-5\\n") + "]}";
}

TEST(RunLog, LevelTwoLogsTheRunItsSetAsidesAndASummary) {
  // The password matches the one in mixedPacket(), so SECURE accepts the packet and only the
  // message for LOCKED.AREA is held.
  TossSystem s("SECURE\r\nATTR 2:250/1 PW=SECRET\r\nLOGLEVEL 2\r\n", kMixedAreas);
  s.packet("0000ABCD.PKT", mixedPacket());
  RunResult r = s.run({"-U", "0000ABCD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find('\a'), std::string::npos) << "the quiet lines sound no alarm";

  // No archiver on the test's PATH: each outbound packet goes out loose, and
  // the log says why.
  std::vector<std::string> texts = logTexts(s.log());
  // The packing lines contain packet names from TEMP, so they are checked by their beginning and
  // reason and then taken out, leaving lines that can be compared exactly.
  int packing = 0;
  for (auto it = texts.begin(); it != texts.end();) {
    if (it->rfind("Packing TEMP/", 0) == 0) {
      EXPECT_NE(it->find(" failed: pkpak is not found on PATH (put the archiver front-ends first on PATH)"),
                std::string::npos)
          << *it;
      ++packing;
      // erase() returns the iterator after the removed line, which is why the loop advances only
      // in the other branch.
      it = texts.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(packing, 3) << s.log();
  // The six messages read are all accounted for: 2 tossed, 1 duplicate, 1 to netmail, 1 unknown
  // area and 1 held. The three copies forwarded match the three packets whose packing failed
  // above.
  const std::vector<std::string> expected = {
      "VORLAN " VORLAN_VERSION " started: -U 0000ABCD",
      "Unknown area in UNKNOWN.AREA from 2:250/1, stored in MAIL/",
      "Duplicate message in FIDO.TECH from 2:250/1, dropped",
      "Security violation in LOCKED.AREA from 2:250/1, stored in HOLD/",
      "Read: 1 packet, 0 bundles, 6 messages; bad packets: 0, bundles not unpacked: 0",
      "Area FIDO.TECH: 1 tossed, 1 stored, 0 exported",
      "Area PASS.THRU: 1 tossed, 0 stored, 0 exported",
      "Tossed: 2 messages, 1 stored; forwarded: 3 copies",
      "Duplicates: 1; to netmail: 1; unknown area: 1; held: 1; base full: 0; too large: 0",
      "Exported: 0 messages; written: 0 bundles, 3 packets",
      "VORLAN ended, exit code 0",
  };
  // Order counts too: the set-aside lines follow the order of the messages in the packet. The
  // netmail has no line of its own and appears only in the summary count.
  EXPECT_EQ(texts, expected) << s.log();
}

TEST(RunLog, LevelThreeAddsEachPacketAndLevelOneStaysSilent) {
  // The same packet is used without SECURE, since this test looks only at the lines a level adds.
  TossSystem s("LOGLEVEL 3\r\n", kMixedAreas);
  s.packet("0000ABCD.PKT", mixedPacket());
  ASSERT_EQ(s.run({"0000ABCD"}).exitCode, 0);
  const std::string log = s.log();
  EXPECT_NE(log.find("  Tossing packet 0000ABCD.PKT\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Packet TEMP/"), std::string::npos) << log;

  TossSystem quiet("LOGLEVEL 1\r\n", kMixedAreas);
  quiet.packet("0000ABCD.PKT", mixedPacket());
  ASSERT_EQ(quiet.run({"0000ABCD"}).exitCode, 0);
  EXPECT_EQ(quiet.log(), "") << "level 1 logs only the problems, as without the keyword";
}

TEST(RunLog, TheErrorThatEndsARunIsLoggedInWords) {
  TossSystem s("LOGLEVEL 2\r\n", kMixedAreas);
  // NODIR does not exist, so the reply-link file cannot be created and the run stops with the DOS
  // error number 3 as its exit code.
  RunResult r = s.run({"-LNODIR\\AREAS.LST"});
  ASSERT_EQ(r.exitCode, 3) << r.output;
  const std::vector<std::string> texts = logTexts(s.log());
  // Guards the index below: size() is unsigned, and with fewer than two lines size() - 2 would
  // wrap around.
  ASSERT_GE(texts.size(), 3u) << s.log();
  // The line before the last is the end of the summary, so the summary is still written when the
  // run stops with an error.
  EXPECT_EQ(texts[texts.size() - 2].rfind("Exported: ", 0), 0u) << s.log();
  EXPECT_EQ(texts.back(), "VORLAN ended, exit code 3");
  EXPECT_NE(s.log().find("  Runtime error 3: creating NODIR\\AREAS.LST (path not found)\r\n"),
            std::string::npos)
      << s.log();
}

TEST(RunLog, AMissingUnpackerIsNamedAfterTheProblemLine) {
  TossSystem s("LOGLEVEL 2\r\n", kMixedAreas);
  // A real ZIP archive, so the archiver is recognized and the missing program is the one thing
  // that can fail. An empty string from makeArchive means success.
  ASSERT_EQ(makeArchive(Archiver::kZip, s.path("0000FFFE.MO0"), s.path(""), {"AREAS.BBS"}), "");
  // Called directly rather than through the fixture, to replace PATH with a directory that holds
  // no programs.
  RunResult r = runProgram("vorlan", {"0000FFFE.MO0"}, s.path(""), {{"PATH", "/nonexistent"}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<std::string> texts = logTexts(s.log());
  // DOS error 2 is file not found; the unpacker never started, so there is no exit code of its own
  // to report.
  const std::string problem = "Unable to dearchive 0000FFFE.MO0, exit code=0, dosError=2!";
  auto at = std::find(texts.begin(), texts.end(), problem);
  ASSERT_NE(at, texts.end()) << s.log();
  // Needed before at[1] is read, because the problem line might be the last one in the log.
  ASSERT_NE(at + 1, texts.end()) << s.log();
  EXPECT_EQ(at[1], "Unpacking 0000FFFE.MO0 failed: PKUNZIP is not found on PATH "
                   "(put the archiver front-ends first on PATH)");
}

TEST(RunLog, EachBadPacketIsExplainedAfterItsProblemLine) {
  TossSystem s("LOGLEVEL 2\r\nSECURE\r\nATTR 2:250/1 PW=SECRET\r\n", kMixedAreas);
  s.packet("0000000A.PKT", "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"password\": \"WRONG\", "
                           "\"messages\": []}");
  // This packet has the right password, so the header byte changed below is its only fault.
  s.packet("0000000B.PKT", "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"password\": \"SECRET\", "
                           "\"messages\": []}");
  std::string version1 = readFile(s.path("0000000B.PKT"));
  // Offset 18 of the packet header holds the packet type, which has to be 2.
  version1[18] = 1;
  writeFile(s.path("0000000B.PKT"), version1);
  // Nine bytes, where a packet header takes 58.
  writeFile(s.path("0000000C.PKT"), "too short");
  RunResult r = s.run({"*.PKT"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<std::string> texts = logTexts(s.log());
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"0000000A.PKT", "its sender is no known link or its password is wrong (SECURE)"},
      {"0000000B.PKT", "its header is no type 2 packet header"},
      {"0000000C.PKT", "it is shorter than a packet header"},
  };
  // Each name is searched for on its own, so the test does not depend on the order in which *.PKT
  // is expanded, only on the explanation following its problem line.
  for (const auto& c : cases) {
    auto at = std::find(texts.begin(), texts.end(), std::string(c.name) + " is a bad packet!");
    ASSERT_NE(at, texts.end()) << c.name << "\n" << s.log();
    ASSERT_NE(at + 1, texts.end()) << s.log();
    EXPECT_EQ(at[1], std::string(c.name) + ": " + c.why + "; vlshow packet shows it") << s.log();
  }
  // Bad packets are counted apart and not among the packets read, so all three leave that number
  // at 0.
  EXPECT_NE(s.log().find("Read: 0 packets, 0 bundles, 0 messages; bad packets: 3,"), std::string::npos)
      << s.log();
}

TEST(RunLog, ABundleOfNoKnownArchiverIsExplained) {
  TossSystem s("LOGLEVEL 2\r\n", kMixedAreas);
  // The name is that of a bundle, but the content begins with plain text and no archive signature.
  // The run goes on and still ends with exit code 0.
  writeFile(s.path("0000FFFE.TU1"), "no archive at all");
  ASSERT_EQ(s.run({"0000FFFE.TU1"}).exitCode, 0);
  const std::vector<std::string> texts = logTexts(s.log());
  auto at = std::find(texts.begin(), texts.end(), "Unable to identify archiver for 0000FFFE.TU1!");
  ASSERT_NE(at, texts.end()) << s.log();
  ASSERT_NE(at + 1, texts.end()) << s.log();
  EXPECT_EQ(at[1], "Unpacking 0000FFFE.TU1 failed: its first bytes are no ARC, LHA, ZIP or ARJ "
                   "archive (often a file received only in part)");
}

TEST(RunLog, AnUnwritableDupeFileStopsWithoutClaimingToCreateIt) {
  TossSystem s("LOGLEVEL 2\r\n", kMixedAreas);
  // A directory in its place cannot be opened for writing, even by root.
  makeDirs(s.path("VORLAN.DUP"));
  RunResult r = s.run({});
  // The exit code is the DOS error number, 5 for access denied, as in the message checked below.
  EXPECT_EQ(r.exitCode, 5) << r.output;
  EXPECT_EQ(r.output.find("Creating duplicate database"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Runtime error 5: opening VORLAN.DUP for writing (access denied)\r\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(s.log().find("  Runtime error 5: opening VORLAN.DUP for writing (access denied)\r\n"),
            std::string::npos)
      << s.log();
}

TEST(RunLog, AFatalErrorEndsTheLoggedRun) {
  // The missing directory is found before the run reads mail, which keeps the log as short as
  // checked below.
  TossSystem s("LOGLEVEL 2\r\nQUICKBBSPATH NOWHERE/\r\n", kMixedAreas);
  RunResult r = s.run({});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  const std::vector<std::string> texts = logTexts(s.log());
  // Exactly three lines: the start, the fatal error and the end. The count has to hold before the
  // fixed indexes are used.
  ASSERT_EQ(texts.size(), 3u) << s.log();
  EXPECT_EQ(texts[1], "*** FATAL ERROR:  QUICKBBSPATH directory NOWHERE/ does not exist ***");
  EXPECT_EQ(texts[2], "VORLAN ended, exit code 1") << "no summary: no mail was touched";
}

}  // namespace
}  // namespace vorlan::test
