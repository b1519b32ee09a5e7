/*
 * Checks the exact bytes that reach VORLAN.LOG and the console. Each test works in its own
 * temporary directory, and those that compare dates set the clock first. Calls that end the
 * program run through runInChild, so the test process survives and can look at the exit code, the
 * output and the log left behind.
 */
#include "common/log.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fault.h"
#include "platform/path.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

using platform::DosDateTime;
using test::readFile;

class LogTest : public test::ModuleTest {
 protected:
  LogTest() : dir_(true) { ::setenv("VORLAN_NO_DELAY", "1", 1); }
  // The test clock outlives the fixture object, so it is given up here lest a later test inherit
  // the time.
  ~LogTest() override { platform::setClockForTesting(std::nullopt); }

  std::string logged(std::string_view text) {
    ::testing::internal::CaptureStdout();
    logLine(text);
    // Console text still buffered would miss the capture, so it is flushed before the capture is
    // closed.
    platform::consoleFlush();
    return ::testing::internal::GetCapturedStdout();
  }

  test::TempDir dir_;
};

TEST_F(LogTest, QuietLinesGoToTheLogAloneAsLogLevelAsks) {
  platform::setClockForTesting(DosDateTime{1993, 6, 5, 14, 30, 22});
  logState.level = kLogProblems;
  ::testing::internal::CaptureStdout();
  // Each call sits next to the limit: level 2 text at level 1 is dropped, level 2 at level 2 is
  // kept, level 3 at level 2 is dropped.
  logAt(kLogRun, "not at level 1");
  logState.level = kLogRun;
  logAt(kLogRun, "run line");
  logAt(kLogDetail, "not at level 2");
  logState.level = kLogProblems;
  platform::consoleFlush();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "no echo, no alarm";
  EXPECT_EQ(readFile(dir_.file("VORLAN.LOG")), "05 Jun 93  14:30:22  run line\r\n");
  EXPECT_EQ(dosErrorWithText(5), "5 (access denied)");
}

TEST_F(LogTest, DateTextHasLeadingZerosAndATwoDigitYear) {
  struct Case {
    DosDateTime t;
    const char* text;
  } cases[] = {
      {{1993, 6, 5, 14, 30, 22}, "05 Jun 93  14:30:22"},
      {{2001, 1, 9, 0, 0, 0}, "09 Jan 01  00:00:00"},
      {{1999, 12, 31, 23, 59, 59}, "31 Dec 99  23:59:59"},
      {{2000, 10, 10, 9, 8, 7}, "10 Oct 00  09:08:07"},
  };
  for (const Case& c : cases) {
    platform::setClockForTesting(c.t);
    EXPECT_EQ(messageDateText(), c.text);
  }
}

TEST_F(LogTest, FirstLineCreatesTheLogAndLaterLinesAppend) {
  EXPECT_FALSE(test::exists(dir_.file(kLogFileName)));
  platform::setClockForTesting(DosDateTime{1993, 6, 5, 14, 30, 22});
  // The three bells follow the line end on the console; the log gets the date but no bells.
  EXPECT_EQ(logged("x"), "x\r\n\a\a\a");
  EXPECT_EQ(readFile(dir_.file("VORLAN.LOG")), "05 Jun 93  14:30:22  x\r\n");
  platform::setClockForTesting(DosDateTime{1993, 6, 5, 14, 31, 0});
  logged("Bad packet 0000ABCD.PKT");
  EXPECT_EQ(readFile(dir_.file("VORLAN.LOG")),
            "05 Jun 93  14:30:22  x\r\n05 Jun 93  14:31:00  Bad packet 0000ABCD.PKT\r\n");
}

TEST_F(LogTest, AnExistingLogInAnotherCaseIsAppendedTo) {
  test::writeFile(dir_.file("vorlan.log"), "old line\r\n");
  platform::setClockForTesting(DosDateTime{1993, 6, 5, 14, 30, 22});
  logged("y");
  EXPECT_EQ(readFile(dir_.file("vorlan.log")), "old line\r\n05 Jun 93  14:30:22  y\r\n");
  // A single entry in the directory shows that no second log was created beside the lowercase one.
  EXPECT_EQ(test::listDir(dir_.path()), std::vector<std::string>{"vorlan.log"});
}

TEST_F(LogTest, TextIsCutTo255) {
  platform::setClockForTesting(DosDateTime{1993, 6, 5, 14, 30, 22});
  std::string text(300, 'a');
  // The limit covers the text alone: the date in front and the line end behind come on top of the
  // 255 bytes.
  EXPECT_EQ(logged(text), std::string(255, 'a') + "\r\n\a\a\a");
  EXPECT_EQ(readFile(dir_.file("VORLAN.LOG")),
            "05 Jun 93  14:30:22  " + std::string(255, 'a') + "\r\n");
}

TEST_F(LogTest, FatalErrorLogsAbortsAndEndsWithOne) {
  platform::setClockForTesting(DosDateTime{1993, 6, 5, 14, 30, 22});
  test::RunResult r = test::runInChild([] { checkIo(2, "opening control file \"X.CTL\""); });
  EXPECT_EQ(r.exitCode, 1);
  const std::string line = "*** FATAL ERROR:  Error 2 opening control file \"X.CTL\" ***";
  EXPECT_EQ(r.output, line + "\r\n\a\a\a*** VORLAN ABORTED ***\r\n");
  // At the default level the log holds only the fatal line: the explanation needs level 2, and the
  // abort notice goes to the console alone.
  EXPECT_EQ(readFile(dir_.file("VORLAN.LOG")), "05 Jun 93  14:30:22  " + line + "\r\n");

  test::RunResult quiet = test::runInChild([] { checkIo(0, "never"); });
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.output, "");
}

TEST_F(LogTest, AnUnwritableLogStopsWithTheErrorNumber) {
  test::makeDirs(dir_.file("VORLAN.LOG"));  // a directory where the log should be
  test::RunResult r = test::runInChild([] { logLine("x"); });
  // The DOS error number becomes the exit code. The text "x" is missing from the output because
  // logLine appends to the log before it echoes.
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.output, "Runtime error 5: opening VORLAN.LOG (access denied)\r\n");
}

#ifdef VORLAN_FAULT_INJECTION
TEST_F(LogTest, AFailedAppendNeverTruncatesTheLog) {
  test::writeFile(dir_.file("VORLAN.LOG"), "keep me\r\n");
  ::setenv("VORLAN_FAULT", "1:4:o", 1);  // the append open runs out of handles
  // The fault setting has to be taken up anew after the variable changes, here and again once it
  // is removed, or later tests would run with the old one.
  platform::resetFaultInjectionForTesting();
  test::RunResult r = test::runInChild([] { logLine("x"); });
  ::unsetenv("VORLAN_FAULT");
  platform::resetFaultInjectionForTesting();
  // Error 4 is not "file not found", so appendToLog stops without trying to create the file.
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(readFile(dir_.file("VORLAN.LOG")), "keep me\r\n");
}
#endif

}  // namespace
}  // namespace vorlan
