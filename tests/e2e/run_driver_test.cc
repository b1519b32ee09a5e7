// The run driver's last step through the real binary: the reply-link file of
// -L, and the stop with the DOS error number when it cannot be written.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace vorlan::test {
namespace {

// A system with nothing to do: the base and the duplicate database in the
// working directory, no mail anywhere.
void writeIdleSystem(const TempDir& dir) {
  writeFile(dir.file("VORLAN.CTL"), "ZONE 1 fidonet\r\nDOMAIN fidonet 1:100/1\r\n");
  writeFile(dir.file("AREAS.BBS"), "1 LOCAL.CHAT 1:100/2\r\n");
}

TEST(RunDriver, ReplyLinkFileIsCreatedEmptyWhenNothingWasTossed) {
  TempDir dir;
  writeIdleSystem(dir);
  writeFile(dir.file("Areas.Lst"), "stale contents\r\n");
  RunResult r = runProgram("vorlan", {"-LAreas.Lst"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(exists(dir.file("Areas.Lst")));
  EXPECT_EQ(readFile(dir.file("Areas.Lst")), "") << "an existing file is overwritten";
  EXPECT_FALSE(exists(dir.file("VORLAN.LOG")));
}

TEST(RunDriver, AnUnwritableReplyLinkFileStopsWithTheDosError) {
  TempDir dir;
  writeIdleSystem(dir);
  RunResult r = runProgram("vorlan", {"-LNODIR\\AREAS.LST"}, dir.path());
  EXPECT_EQ(r.exitCode, 3) << r.output;  // path not found
  const std::string report = "Runtime error 3: creating NODIR\\AREAS.LST (path not found)\r\n";
  ASSERT_GE(r.output.size(), report.size());
  EXPECT_EQ(r.output.substr(r.output.size() - report.size()), report);
  EXPECT_FALSE(exists(dir.file("VORLAN.LOG"))) << "an unchecked stop is not logged";
}

}  // namespace
}  // namespace vorlan::test
