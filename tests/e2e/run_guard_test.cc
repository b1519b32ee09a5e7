// What a run makes sure of before it touches any mail, through the real
// binary: every configured directory is there and writable, and no other run
// works in the same system directory. A run stopped by either has changed
// nothing but the log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/toss_fixture.h"
#include "support/small_file_system.h"

namespace vorlan::test {
namespace {

// Every file under `dir` but the log, with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string rel = std::filesystem::relative(e.path(), dir).string();
    if (rel == "VORLAN.LOG") continue;
    files[rel] = e.is_regular_file() ? readFile(e.path().string()) : "(directory)";
  }
  return files;
}

// A system with one echomail message waiting in its inbound directory.
struct WaitingMail {
  explicit WaitingMail(const std::string& extraControl = "")
      : system("FILESPATH IN/\r\n" + extraControl, "1 FIDO.TECH 2:250/1\r\n") {
    makeDirs(system.path("IN"));
    system.packet("IN/0000AAAA.PKT", "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [" +
                                         echoJson("FIDO.TECH", "Waiting", "Text\\n") + "]}");
  }
  TossSystem system;
};

TEST(DirectoryCheck, EachMissingDirectoryStopsTheRunBeforeAnythingChanges) {
  struct Case {
    const char* line;      // appended to the control file; it wins over the earlier one
    const char* expected;  // the fatal error's text, empty when the run goes on
  } cases[] = {
      {"DUPPATH NODUP/", "DUPPATH directory NODUP/ does not exist"},
      {"MAILPATH NOMAIL/", "MAILPATH directory NOMAIL/ does not exist"},
      {"FILESPATH INBUND/", "FILESPATH directory INBUND/ does not exist"},
      {"TEMPPATH NOTEMP/", "TEMPPATH directory NOTEMP/ does not exist"},
      {"HOLDPATH NOHOLD/", "HOLDPATH directory NOHOLD/ does not exist"},
      {"QUICKBBSPATH NOBASE/", "QUICKBBSPATH directory NOBASE/ does not exist"},
      // Nested below a missing one, and written the DOS way.
      {"TEMPPATH NO\\TEMP\\", "TEMPPATH directory NO\\TEMP\\ does not exist"},
      // A prefix without a separator names files in the working directory.
      {"HOLDPATH HOLD-", ""},
      // The outbound directory is made when the first bundle is packed.
      {"ARCHIVEPATH OUT/", ""},
  };
  for (const Case& c : cases) {
    WaitingMail m;
    m.system.writeControl(std::string("FILESPATH IN/\r\n") + c.line + "\r\n");
    const auto before = snapshot(m.system.path(""));
    RunResult r = m.system.run({});
    if (*c.expected == 0) {
      EXPECT_EQ(r.exitCode, 0) << c.line << "\n" << r.output;
      EXPECT_EQ(m.system.board().size(), 1u) << c.line;
      continue;
    }
    const std::string line = std::string("*** FATAL ERROR:  ") + c.expected + " ***";
    EXPECT_EQ(r.exitCode, 1) << c.line << "\n" << r.output;
    EXPECT_NE(r.output.find(line + "\r\n"), std::string::npos) << r.output;
    EXPECT_NE(m.system.log().find(line), std::string::npos) << m.system.log();
    EXPECT_EQ(snapshot(m.system.path("")), before) << c.line;
  }
}

TEST(DirectoryCheck, EveryProblemIsNamedAndAReadOnlyDirectoryToo) {
  WaitingMail m;
  const std::string ro = m.system.path("RO");
  makeDirs(ro);
  SmallFileSystem fs(ro, 1 << 20);
  if (!fs.available() || !fs.setReadOnly(true)) GTEST_SKIP() << "cannot mount a file system here";
  m.system.writeControl("FILESPATH IN/\r\nDUPPATH GONE/\r\nHOLDPATH HOLD/\r\nMAILPATH RO/\r\n");
  const auto before = snapshot(m.system.path(""));
  RunResult r = m.system.run({});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  for (const char* text : {"DUPPATH directory GONE/ does not exist", "MAILPATH directory RO/ is not writable"}) {
    EXPECT_NE(r.output.find(std::string("*** FATAL ERROR:  ") + text + " ***"), std::string::npos) << r.output;
  }
  EXPECT_EQ(snapshot(m.system.path("")), before);
}

// Holds the instance lock on a system directory as another run would.
class OtherRun {
 public:
  explicit OtherRun(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~OtherRun() { end(); }
  void end() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(InstanceLock, ASecondRunGivesUpAfterLockWaitHavingChangedNothing) {
  WaitingMail m("LOCKWAIT 1\r\n");
  const auto before = snapshot(m.system.path(""));
  {
    OtherRun other(m.system.path(""));
    RunResult r = m.system.run({});
    EXPECT_EQ(r.exitCode, 75) << r.output;
    const std::string line = "Another VORLAN run is busy in this directory; gave up after LOCKWAIT 1, nothing done";
    EXPECT_NE(r.output.find(line + "\r\n"), std::string::npos) << r.output;
    EXPECT_NE(m.system.log().find(line), std::string::npos) << m.system.log();
    EXPECT_EQ(snapshot(m.system.path("")), before);
  }
  // The other run ended: nothing of it is left to keep this one out.
  RunResult r = m.system.run({});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(m.system.board().size(), 1u);
}

TEST(InstanceLock, ASecondRunWaitsForTheFirstToEnd) {
  WaitingMail m("LOCKWAIT 60\r\n");
  OtherRun other(m.system.path(""));
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    other.end();
  });
  RunResult r = m.system.run({});
  ender.join();
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Another VORLAN run is busy in this directory; waiting up to 60 seconds\r\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(m.system.board().size(), 1u);
}

// vlcheck rewrites VORLAN.DUP, and a check read while a run saves it would
// show faults that are not there: it waits for the run as a run would.
TEST(InstanceLock, TheDupeCheckerWaitsForARunToEnd) {
  WaitingMail m;
  ASSERT_EQ(m.system.run({}).exitCode, 0);
  const std::string dupes = readFile(m.system.path("VORLAN.DUP"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"F"}}) {
    OtherRun other(m.system.path(""));
    std::thread ender([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      EXPECT_EQ(readFile(m.system.path("VORLAN.DUP")), dupes);  // untouched while it waits
      other.end();
    });
    RunResult r = runProgram("vlcheck", args, m.system.path(""));
    ender.join();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Another VORLAN run is busy in this directory; waiting up to 60 seconds\r\n"),
              std::string::npos)
        << r.output;
  }
}

TEST(InstanceLock, LockWaitOutOfRangeIsWarnedAndTheDefaultKept) {
  WaitingMail m("LOCKWAIT -5\r\nLOCKWAIT 99999999\r\nLOCKWAIT SOON\r\n");
  RunResult r = m.system.run({});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  size_t warnings = 0;
  for (size_t at = r.output.find("*** LOCKWAIT must be between 0 and 86400 seconds ***"); at != std::string::npos;
       at = r.output.find("*** LOCKWAIT must", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 3u) << r.output;
}

}  // namespace
}  // namespace vorlan::test
