// The real binary's start: the title line, the usage text and every option
// error, the banner, and the fatal end when the control file is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorlan::test {
namespace {

// Runs the real binary in temporary directories that hold no control file and compares what it
// prints, its exit code and the files it leaves behind. Because the control file is missing, a
// command line that passes option parsing shows itself by ending in the fatal error, while a
// rejected one ends in the usage text. The expected output is pieced together from the constants
// here, in the order the program prints them. Tests that care which stream a text goes to use
// runSplit; the others call runProgram directly.
const std::string kTitle = "VORLAN 1.0b12\r\n\r\n";
const std::string kUsage =
    "Usage:  VORLAN [options] [pktname...]\r\n"
    "\r\n"
    "  -Cfn Use alternate control file instead of VORLAN.CTL\r\n"
    "  -D   Debug mode\r\n"
    "  -I   Toss inbound only\r\n"
    "  -K   Disable duplicate message detection\r\n"
    "  -Lfn Generate file of areas tossed for reply linking\r\n"
    "  -O   Toss outbound only\r\n"
    "  -P   Toss ^aPATH lines into message base\r\n"
    "  -S   Toss SEEN-BY lines into message base as ^A kludge lines\r\n"
    "  -U   Don't toss dupes into bad message directory\r\n"
    "  -?   Help screen\r\n"
    "  --check    Check VORLAN.CTL and AREAS.BBS only, change nothing\r\n"
    "  --help     Help screen\r\n"
    "  --version  Program version\r\n";
// Held without a line ending because it is matched both against whole output, where the tests
// append CR LF, and against single entries from lines(), which have it stripped.
const std::string kMissingControl =
    "*** FATAL ERROR:  Error 2 opening control file \"VORLAN.CTL\" ***";
// Expected on the screen only: the log tests end with the error line itself.
const std::string kAbort = "\a\a\a*** VORLAN ABORTED ***\r\n";

// Splits at CR LF and keeps empty lines, so the title gives two entries and whatever follows it
// starts at index 2. Text after the last CR LF is dropped: "a\r\nb" yields just "a".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

// A run with standard output and standard error apart.
struct SplitRun {
  int exitCode = -1;
  std::string out, err;
};

// Lets a shell send standard error to a file and then replace itself with the program, so the exit
// code is the program's own. The file lies in a directory of its own; in the run's directory it
// would break the checks that nothing was written there.
SplitRun runSplit(const std::vector<std::string>& args, const TempDir& dir) {
  TempDir errDir;
  const std::string errFile = errDir.file("stderr");
  // The operand after the script becomes $0, here the binary, and the rest become "$@". The quotes
  // keep arguments such as "?" from being expanded as file name patterns.
  std::vector<std::string> shArgs = {"-c", "exec \"$0\" \"$@\" 2>\"$VORLAN_TEST_ERR\"",
                                     binaryPath("vorlan")};
  shArgs.insert(shArgs.end(), args.begin(), args.end());
  RunResult r = runProgram("/bin/sh", shArgs, dir.path(), {{"VORLAN_TEST_ERR", errFile}});
  return SplitRun{r.exitCode, r.output, exists(errFile) ? readFile(errFile) : ""};
}

TEST(CommandLine, AskedForUsageGoesToStandardOutputWithCodeZero) {
  const std::vector<std::vector<std::string>> cases = {
      {"-?"}, {"/?"}, {"?"}, {"1234ABCD", "?"}, {"-Ca.ctl", "-Lx.lst", "-?"},
  };
  for (const auto& args : cases) {
    TempDir dir;
    SplitRun r = runSplit(args, dir);
    EXPECT_EQ(r.exitCode, 0) << args.front();
    EXPECT_EQ(r.out, kTitle + kUsage) << args.front();
    EXPECT_EQ(r.err, "") << args.front();
    EXPECT_TRUE(listDir(dir.path()).empty()) << args.front() << ": nothing written, no log";
  }
}

TEST(CommandLine, EveryOptionErrorShowsTheUsageOnStandardErrorAndFails) {
  struct Case {
    std::vector<std::string> args;
    // Empty where the usage text comes alone, as for an option lacking its file name. A second -C
    // is reported as a repeat even when it has no name, whereas a second -L gets no message.
    std::string before;  // the error, in front of the usage text
  } cases[] = {
      {{"-X"}, "\r\nInvalid option:  -X\r\n"},
      {{"/xyz"}, "\r\nInvalid option:  /xyz\r\n"},
      {{"-1"}, "\r\nInvalid option:  -1\r\n"},
      {{"--helpme"}, "\r\nInvalid option:  --helpme\r\n"},
      {{"1234ABCD", "-Q"}, "\r\nInvalid option:  -Q\r\n"},  // options after names are read
      {{"-C"}, ""},
      {{"/c"}, ""},
      {{"-Ca.ctl", "-Cb.ctl"}, "Please specify the -C option only once!\r\n"},
      {{"-Ca.ctl", "-C"}, "Please specify the -C option only once!\r\n"},
      {{"-L"}, ""},
      {{"-La.lst", "-Lb.lst"}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    SplitRun r = runSplit(c.args, dir);
    // Two arguments are needed to tell cases apart, since two of them start with "-Ca.ctl".
    std::string label = c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(r.exitCode, 1) << label;
    EXPECT_EQ(r.out, kTitle) << label;
    EXPECT_EQ(r.err, c.before + kUsage) << label;
    EXPECT_TRUE(listDir(dir.path()).empty()) << label << ": nothing written, no log";
  }
}

TEST(CommandLine, HelpAndVersionPrintOnlyThemselves) {
  TempDir dir;
  SplitRun help = runSplit({"-D", "--help"}, dir);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, kUsage);
  EXPECT_EQ(help.err, "");
  SplitRun version = runSplit({"--version"}, dir);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "VORLAN " VORLAN_VERSION "\r\n");
  EXPECT_EQ(version.err, "");
  // Ties the literal title to the build's version macro, so a version change that leaves kTitle
  // behind fails here with a clear message.
  EXPECT_EQ(kTitle, "VORLAN " VORLAN_VERSION "\r\n\r\n") << "the title carries the build's version";
  EXPECT_TRUE(listDir(dir.path()).empty());
}

// Covers both lead characters, both letter cases, a lead character alone, extra text after a
// letter, and an option following a packet name.
TEST(CommandLine, AcceptedOptionsGoOnToTheConfiguration) {
  // Each of these is accepted, so the run reaches the control file; in an
  // empty directory that is the fatal error, never the usage text.
  const std::vector<std::vector<std::string>> cases = {
      {"-D"}, {"-DX"}, {"-i"}, {"/K"}, {"-o"}, {"-P"}, {"/s"}, {"-U"},
      {"-Lareas.lst"}, {"-"}, {"/"}, {"-I", "-O"}, {"0000ABCD", "-I"},
  };
  for (const auto& args : cases) {
    TempDir dir;
    RunResult r = runProgram("vorlan", args, dir.path());
    EXPECT_EQ(r.exitCode, 1) << args.front();
    EXPECT_EQ(r.output, kTitle + kMissingControl + "\r\n" + kAbort) << args.front();
  }
}

// The option letter may be lower case, but the file name must come back with its case unchanged.
TEST(CommandLine, ControlFileOptionKeepsTheNameAsTyped) {
  TempDir dir;
  RunResult r = runProgram("vorlan", {"/cMy.Ctl"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(lines(r.output).at(2),
            "*** FATAL ERROR:  Error 2 opening control file \"My.Ctl\" ***");
}

TEST(CommandLine, BannerThenTheRunGoesOn) {
  TempDir dir;
  RunResult r = runProgram("vorlan", {"-*"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  std::vector<std::string> out = lines(r.output);
  // Two title lines, eleven of banner (eight drawn, a blank, one of text, a blank), the error and
  // the abort line: 15 in all. Being an ASSERT, it stops the test before the indexing below could
  // run past the end.
  ASSERT_EQ(out.size(), 2u + 11u + 1u + 1u) << r.output;
  EXPECT_EQ(out[0], "VORLAN 1.0b12");
  EXPECT_EQ(out[1], "");
  // Eight lines of drawing with the hyphenated name in the middle.
  for (int i = 2; i < 10; ++i) EXPECT_FALSE(out[i].empty()) << i;
  EXPECT_NE(out[5].find("VOR-LAN"), std::string::npos);
  EXPECT_EQ(out[10], "");
  EXPECT_FALSE(out[11].empty());
  EXPECT_EQ(out[12], "");
  EXPECT_EQ(out[13], kMissingControl);
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << "no escape codes when redirected";
}

TEST(CommandLine, BannerIsNotListedButMayPrecedeTheUsage) {
  TempDir dir;
  RunResult banner = runProgram("vorlan", {"-*", "-?"}, dir.path());
  EXPECT_EQ(banner.exitCode, 0);
  // Requires something in front of the usage text, and keeps the unsigned subtraction below from
  // wrapping round.
  ASSERT_GT(banner.output.size(), kUsage.size());
  EXPECT_EQ(banner.output.substr(banner.output.size() - kUsage.size()), kUsage);
  EXPECT_EQ(kUsage.find("-*"), std::string::npos);
}

// An existing log is appended to, not replaced. VORLAN_CLOCK fixes the time, so 1993-06-05 must
// appear as "05 Jun 93".
TEST(CommandLine, MissingControlFileIsFatalWithALogLine) {
  TempDir dir;
  writeFile(dir.file("VORLAN.LOG"), "01 Jan 93  00:00:00  earlier\r\n");
  RunResult r =
      runProgram("vorlan", {}, dir.path(), {{"VORLAN_CLOCK", "1993-06-05 14:30:22"}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, kTitle + kMissingControl + "\r\n" + kAbort);
  EXPECT_EQ(readFile(dir.file("VORLAN.LOG")),
            "01 Jan 93  00:00:00  earlier\r\n05 Jun 93  14:30:22  " + kMissingControl + "\r\n");
}

// With no log present one is created, even though no configuration was read, and it is the only
// file left. The year 2001 is written as "01", with its leading zero.
TEST(CommandLine, FirstFatalErrorCreatesTheLog) {
  TempDir dir;
  RunResult r =
      runProgram("vorlan", {"-K"}, dir.path(), {{"VORLAN_CLOCK", "2001-01-09 08:07:06"}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(readFile(dir.file("VORLAN.LOG")), "09 Jan 01  08:07:06  " + kMissingControl + "\r\n");
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"VORLAN.LOG"});
}

}  // namespace
}  // namespace vorlan::test
