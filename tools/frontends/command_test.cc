// The "/C COPY" interpreter, started the way archiving starts it: COMSPEC.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/external_programs.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

// What PROGRAMTIMEOUT gives by default.
constexpr unsigned kTimeLimit = 300;

// Each test gets a fresh scratch directory with one packet in temp and an empty out. The process
// works inside it, since the commands under test name relative paths.
class CommandInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("COMSPEC", VORLAN_FRONTEND_DIR "/COMMAND", 1);  // found case-insensitively
    test::makeDirs(dir.file("temp"));
    test::makeDirs(dir.file("out"));
    test::writeFile(dir.file("temp/1acf73cb.pkt"), "packet");
  }
  void TearDown() override { ::unsetenv("COMSPEC"); }
  test::TempDir dir{true};
};

TEST_F(CommandInterpreterTest, CopiesLikeArchivingAsks) {
  struct Case {
    const char* arguments;
    const char* target;  // expected copy, relative to the directory
  };
  // The first case names the target file, so its upper case is kept. The other two name a
  // directory, and the copy takes the source's name as it stands on disk, in lower case. The /B
  // must not count as a name, because COPY accepts exactly two.
  const Case cases[] = {
      {"/C COPY TEMP\\1ACF73CB.PKT OUT\\1ACF73CB.PKT", "out/1ACF73CB.PKT"},
      {"/c copy temp/1acf73cb.pkt OUT\\", "out/1acf73cb.pkt"},
      {"/C COPY /B TEMP\\1ACF73CB.PKT OUT", "out/1acf73cb.pkt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runCommandInterpreter(c.arguments, kTimeLimit), 0) << c.arguments;
    EXPECT_EQ(externalPrograms.startError, 0);
    EXPECT_EQ(test::readFile(dir.file(c.target)), "packet") << c.arguments;
    ::unlink(dir.file(c.target).c_str());
  }
  EXPECT_EQ(test::readFile(dir.file("temp/1acf73cb.pkt")), "packet");
}

TEST_F(CommandInterpreterTest, FailuresEndWithExitCodeOne) {
  const char* cases[] = {
      "/C COPY TEMP\\MISSING.PKT OUT\\X.PKT",
      "/C COPY TEMP\\1ACF73CB.PKT TEMP\\1ACF73CB.PKT",  // onto itself: never truncated
      "/C COPY TEMP\\1ACF73CB.PKT NOWHERE\\X.PKT",
      "/C COPY TEMP\\1ACF73CB.PKT",
      "/C DEL TEMP\\1ACF73CB.PKT",
      "COPY TEMP\\1ACF73CB.PKT OUT",
  };
  for (const char* arguments : cases) {
    EXPECT_EQ(runCommandInterpreter(arguments, kTimeLimit), 1) << arguments;
    // Shows that the interpreter did start, so the 1 is its own exit code.
    EXPECT_EQ(externalPrograms.startError, 0);
  }
  EXPECT_EQ(test::readFile(dir.file("temp/1acf73cb.pkt")), "packet");
  // A refused copy must not leave even an empty target behind.
  EXPECT_TRUE(test::listDir(dir.file("out")).empty());
}

}  // namespace
}  // namespace vorlan
