// Built into the test program only in builds with VORLAN_FAULT_INJECTION.
#ifdef VORLAN_FAULT_INJECTION

#include "platform/fault.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/exit.h"
#include "platform/file.h"
#include "support/test_support.h"

namespace vorlan::platform {
namespace {

// The plan and the operation count belong to the whole process, so TearDown removes the variable
// and then resets; without both steps the next test would run under the last test's plan.
class FaultTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("VORLAN_FAULT");
    resetFaultInjectionForTesting();
  }
  void plan(const char* planText) {
    ::setenv("VORLAN_FAULT", planText, 1);
    resetFaultInjectionForTesting();
  }
  test::TempDir dir;
};

// The injected error returns before write() moves the position, so "ef" lands at offset 2, where
// "cd" would have gone, and the file reads "abef". The close is the fifth operation counted.
TEST_F(FaultTest, TheKthOperationFailsWithTheGivenError) {
  plan("3:101");
  File f;
  ASSERT_EQ(f.open(dir.file("A.PKT"), OpenMode::kCreate), 0);  // 1
  EXPECT_EQ(f.write("ab"), 0);                                  // 2
  EXPECT_EQ(f.write("cd"), 101);                                // 3
  EXPECT_EQ(f.write("ef"), 0);                                  // 4: only the k-th
  EXPECT_EQ(f.close(), 0);
  EXPECT_EQ(faultOperationCount(), 5);
  EXPECT_EQ(test::readFile(dir.file("A.PKT")), "abef");
}

// The rename is operation 1 and the delete operation 2. The fault is returned before any unlink is
// tried, so B.PKT must still be there.
TEST_F(FaultTest, OnlyTheNamedOperationsCount) {
  test::writeFile(dir.file("A.PKT"), "x");
  plan("2:5:nd");
  File f;
  ASSERT_EQ(f.open(dir.file("A.PKT"), OpenMode::kRead), 0);  // not counted
  EXPECT_EQ(f.close(), 0);
  EXPECT_EQ(renameFile(dir.file("A.PKT"), dir.file("B.PKT")), 0);  // 1
  EXPECT_EQ(deleteFile(dir.file("B.PKT")), 5);                     // 2
  EXPECT_TRUE(test::exists(dir.file("B.PKT")));
  EXPECT_EQ(faultOperationCount(), 2);
}

// Six operations are one open, four writes and one close, enough for a plan wrongly taken as k = 3
// to show up as a failed write.
TEST_F(FaultTest, MalformedPlansInjectNothing) {
  for (const char* planText : {"", "x", "0:5", "3", "3:", "3:0", "3:5:", "3:5:q", "3:300"}) {
    plan(planText);
    File f;
    EXPECT_EQ(f.open(dir.file("A.PKT"), OpenMode::kCreate), 0) << planText;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.write("a"), 0) << planText;
    EXPECT_EQ(f.close(), 0) << planText;
    EXPECT_EQ(faultOperationCount(), 6) << planText;
  }
}

// The kill comes before the k-th operation is done; the count report is
// written as the program ends, and neither setting reaches child programs.
TEST_F(FaultTest, KillPlansEndTheProcessBeforeTheKthOperation) {
  test::RunResult r = test::runInChild([&] {
    // With only writes counted, the kill strikes at "cd". The handle does not buffer, so "ab" has
    // already reached the file.
    plan("2:kill:w");
    File f;
    f.open(dir.file("A.PKT"), OpenMode::kCreate);
    f.write("ab");
    f.write("cd");
    f.close();
  });
  EXPECT_EQ(r.exitCode, 128 + 9);
  EXPECT_EQ(test::readFile(dir.file("A.PKT")), "ab");
}

TEST_F(FaultTest, TheCountIsReportedAtTheEndAndHiddenFromChildren) {
  ::setenv("VORLAN_FAULT_COUNT", dir.file("count").c_str(), 1);
  test::RunResult r = test::runInChild([&] {
    // The open and close are not counted and the second write fails, so the report must read "2
    // 1": two writes seen, fault injected.
    plan("2:5:w");
    File f;
    f.open(dir.file("A.PKT"), OpenMode::kCreate);
    f.write("ab");
    f.write("cd");
    f.close();
    // Exit code 7 marks a setting still visible in the environment, which a program started from
    // here would inherit.
    if (std::getenv("VORLAN_FAULT") != nullptr || std::getenv("VORLAN_FAULT_COUNT") != nullptr) {
      terminateProgram(7);
    }
    terminateProgram(0);
  });
  ::unsetenv("VORLAN_FAULT_COUNT");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::readFile(dir.file("count")), "2 1\n");
}

}  // namespace
}  // namespace vorlan::platform

#endif  // VORLAN_FAULT_INJECTION
