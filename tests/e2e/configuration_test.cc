// The real binary reading real configurations: the -D report, POINTNET from
// the environment, and the fatal ends of a broken configuration.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/test_support.h"

namespace vorlan::test {
namespace {

// The version is written out here, so a new version number means changing this line as well.
const char* const kTitle = "VORLAN 1.0b12\r\n\r\n";
const char* const kAbort = "\a\a\a*** VORLAN ABORTED ***\r\n";

TEST(ConfigurationRun, DebugReportThenTheRunGoesOn) {
  TempDir dir;
  // Lower-case file names and bare LF line ends are deliberate input: the program must find and
  // read these files just like the upper-case CR LF ones used in the other tests.
  writeFile(dir.file("vorlan.ctl"), "ZONE 1 fidonet\nDOMAIN fidonet 1:2/3\nMSGBUFSIZE 0\n");
  writeFile(dir.file("areas.bbs"), "5 LOCAL.CHAT 1:2/3 4\n");
  RunResult r = runProgram("vorlan", {"-D"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The buffer size warning comes before the report because it arises while the control file is
  // read. Unset paths still print their padded label, and the "4" of the area line appears in full
  // as 1:2/4@fidonet.
  const std::string expected = std::string(kTitle) +
                               "*** MSGBUFSIZE 0 is too small--raised to 1024 ***\r\n"
                               "Domain fidonet 1:2/3@fidonet\r\n"
                               "\r\n"
                               "Aka  1:2/3@fidonet\r\n"
                               "\r\n"
                               "\r\n"
                               "PointNet     0\r\n"
                               "DupPath      \r\n"
                               "MailPath     \r\n"
                               "FilesPath    \r\n"
                               "ArchivePath  \r\n"
                               "QuickBBSPath \r\n"
                               "DefaultArc   pkpak -oct -a\r\n"
                               "\r\n"
                               ";Board #  Name                Send-To\r\n"
                               "Area    5 LOCAL.CHAT          1:2/3@fidonet 1:2/4@fidonet\r\n"
                               "\r\n";
  // What the later phases print after the report is theirs.
  EXPECT_EQ(r.output.substr(0, expected.size()), expected);
  // Raising MSGBUFSIZE is only a warning on the screen; it does not start a log.
  EXPECT_FALSE(exists(dir.file("VORLAN.LOG")));
}

TEST(ConfigurationRun, WithoutDebugNoReport) {
  TempDir dir;
  writeFile(dir.file("VORLAN.CTL"), "AKA 1:2/3\r\n");
  writeFile(dir.file("AREAS.BBS"), "");
  RunResult r = runProgram("vorlan", {}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("Aka  "), std::string::npos) << r.output;
}

// The value is kept in 16 bits, so 65537 wraps to 65537 - 65536 = 1. Text that is not a number
// gives 0, and a POINTNET line in the control file wins over the environment: 77, not 999.
TEST(ConfigurationRun, PointNetFromTheEnvironment) {
  struct Case {
    const char* env;
    const char* control;
    const char* expected;
  } cases[] = {
      {"999", "AKA 1:2/3\r\n", "PointNet     999\r\n"},
      {"65537", "AKA 1:2/3\r\n", "PointNet     1\r\n"},
      {"lots", "AKA 1:2/3\r\n", "PointNet     0\r\n"},
      {"999", "AKA 1:2/3\r\nPOINTNET 77\r\n", "PointNet     77\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("VORLAN.CTL"), c.control);
    writeFile(dir.file("AREAS.BBS"), "1 A 1:999/4\r\n");
    RunResult r = runProgram("vorlan", {"-D"}, dir.path(), {{"POINTNET", c.env}});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Each expected text ends in CR LF, so "PointNet     0" cannot be satisfied by a longer
    // number.
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.env << "\n" << r.output;
  }
}

// An empty file map means an empty directory. The text is the bare message; the test adds the
// "FATAL ERROR" frame around it.
struct FatalCase {
  const char* name;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  std::string text;
};

TEST(ConfigurationRun, FatalErrorsLogAndEndWithExitCode1) {
  // Keywords are shown in upper case, so "aKaS" comes back as AKAS, and a keyword with nothing
  // after it keeps a trailing space, as in "BOGUS ". Error 2 is a file that is not found; error 3
  // is a path whose directory is not found.
  const FatalCase cases[] = {
      {"missing control file", {}, {}, "Error 2 opening control file \"VORLAN.CTL\""},
      {"missing -C file", {}, {"-Cmy.ctl"}, "Error 2 opening control file \"my.ctl\""},
      {"unknown keyword",
       {{"VORLAN.CTL", "AKA 1:2/3\r\naKaS 1:2/4\r\n"}, {"AREAS.BBS", ""}},
       {},
       "Illegal line in VORLAN.CTL, line 2:  AKAS 1:2/4"},
      {"unknown keyword in the -C file",
       {{"OTHER.CTL", "BOGUS\r\n"}},
       {"-COTHER.CTL"},
       "Illegal line in OTHER.CTL, line 1:  BOGUS "},
      {"no aka", {{"VORLAN.CTL", "; nothing\r\n"}}, {}, "No AKA's specified in VORLAN.CTL!"},
      {"missing areas file", {{"VORLAN.CTL", "AKA 1:2/3\r\n"}}, {}, "Error 2 while opening AREAS.BBS"},
      {"missing named areas file",
       {{"VORLAN.CTL", "AKA 1:2/3\r\nAREAS c:\\fido\\areas.bbs\r\n"}},
       {},
       "Error 3 while opening C:\\FIDO\\AREAS.BBS"},
  };
  for (const FatalCase& c : cases) {
    TempDir dir;
    for (const auto& [name, data] : c.files) writeFile(dir.file(name), data);
    RunResult r = runProgram("vorlan", c.args, dir.path());
    const std::string line = "*** FATAL ERROR:  " + c.text + " ***";
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.output, kTitle + line + "\r\n" + kAbort) << c.name;
    std::string log = readFile(dir.file("VORLAN.LOG"));
    // Guards the substr below, which throws when the log is shorter than its start position. 21 is
    // the 19 characters skipped plus the two spaces that must follow.
    ASSERT_GE(log.size(), 21u) << c.name;
    // The first 19 characters are not compared. What remains must be exactly one entry with the
    // same line as on the screen, without the abort banner.
    EXPECT_EQ(log.substr(19), "  " + line + "\r\n") << c.name;
  }
}

TEST(ConfigurationRun, BinaryJunkNeitherCrashesNorHangs) {
  TempDir dir;
  std::string junk;
  // 7919 is odd, so each stretch of 256 steps yields every byte value once, NUL, CR and LF among
  // them. The formula is fixed, so a failure can be repeated.
  for (int i = 0; i < 5000; ++i) {
    char c = static_cast<char>((i * 7919 + 13) % 256);
    junk.push_back(c == 0x1A ? 0x1B : c);  // no Ctrl-Z: the whole file is read
  }
  // Junk in the areas file is read as area lines.
  writeFile(dir.file("VORLAN.CTL"), "AKA 1:2/3\r\n");
  writeFile(dir.file("AREAS.BBS"), junk);
  RunResult r = runProgram("vorlan", {"-D"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The control file's own data must still be reported correctly after the junk has been read.
  EXPECT_NE(r.output.find("Aka  1:2/3"), std::string::npos);
}

}  // namespace
}  // namespace vorlan::test
