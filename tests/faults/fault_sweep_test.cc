// Every file operation of a realistic run, one at a time, fails with a DOS
// error or is the point where the process is killed; after each, and a
// fault-free run behind it, no inbound message may be lost and the base must
// be sound. Duplicates stored again because a dupe entry had not been saved
// yet are counted and shown, not failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "faults/fault_scenario.h"

namespace vorlan::test {
namespace {

FaultScenario& scenario() {
  static std::unique_ptr<FaultScenario> s;
  if (!s) s = std::make_unique<FaultScenario>();
  return *s;
}

struct Figures {
  long points = 0, lost = 0, duplicated = 0, pointsWithDuplicates = 0, inconsistent = 0, badExit = 0;
};

// Judges one point; failures are reported for the first few only, so that a
// systematic fault does not bury the summary.
void judge(const std::string& plan, const PointOutcome& o, bool exitMatters, int error, Figures& f) {
  ++f.points;
  const bool exitOk = !exitMatters || o.faultExit == 0 || o.faultExit == error;
  if (!exitOk || o.secondExit != 0) ++f.badExit;
  if (!o.lost.empty()) f.lost += static_cast<long>(o.lost.size());
  if (!o.inconsistency.empty()) ++f.inconsistent;
  f.duplicated += o.duplicated;
  if (o.duplicated > 0) ++f.pointsWithDuplicates;
  const long failures = f.badExit + f.lost + f.inconsistent;
  if (std::getenv("VORLAN_SWEEP_SHOW") != nullptr && o.duplicated > 0) {
    std::printf("[duplicated] %s: %d\n%s\n", plan.c_str(), o.duplicated, o.output.c_str());
  }
  if (failures > 0 && failures <= 3) {
    std::string lost;
    for (const std::string& s : o.lost) lost += "\"" + s + "\" ";
    ADD_FAILURE() << "VORLAN_FAULT=" << plan << ": exit " << o.faultExit << ", second run exit "
                  << o.secondExit << "; lost: " << lost << "\n"
                  << o.inconsistency << o.output.substr(0, 6000);
  }
}

void show(const std::string& what, const Figures& f) {
  std::printf("[sweep] %s: %ld points, lost %ld, duplicated %ld (at %ld points), inconsistent %ld, "
              "wrong exit %ld\n",
              what.c_str(), f.points, f.lost, f.duplicated, f.pointsWithDuplicates, f.inconsistent,
              f.badExit);
  std::fflush(stdout);
  ::testing::Test::RecordProperty("points", static_cast<int>(f.points));
  ::testing::Test::RecordProperty("duplicated", static_cast<int>(f.duplicated));
}

struct FaultKind {
  const char* name;
  const char* ops;  // the seam's letters
  int error;        // DOS error injected
};

class FaultSweep : public ::testing::TestWithParam<FaultKind> {};

TEST_P(FaultSweep, EveryOperationFailingLosesNoMail) {
  const FaultKind kind = GetParam();
  const long n = scenario().operationCount(kind.ops);
  ASSERT_GT(n, 0) << kind.name;
  Figures f;
  for (long k = 1; k <= n; ++k) {
    const std::string plan = std::to_string(k) + ":" + std::to_string(kind.error) + ":" + kind.ops;
    judge(plan, scenario().runPoint(plan), true, kind.error, f);
  }
  show(std::string(kind.name) + " error " + std::to_string(kind.error), f);
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.inconsistent, 0);
  EXPECT_EQ(f.badExit, 0);
}

// Write fault, disk full, access denied, read fault, lock violation (asked
// again) and a lock refused outright.
INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep,
                         ::testing::Values(FaultKind{"Write", "w", 29}, FaultKind{"DiskFull", "w", 101},
                                           FaultKind{"Create", "c", 5},
                                           FaultKind{"Rename", "n", 5}, FaultKind{"Read", "r", 30},
                                           FaultKind{"Delete", "d", 5}, FaultKind{"LockBusy", "l", 33},
                                           FaultKind{"LockDenied", "l", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The disk fills up during the run, a page (the small file system's unit)
// later at each point, up to where the run needs no more room; then the sysop
// makes room and runs again. Writes fail as a full disk fails them: cut
// short, then refused, every one after it too. Nothing may be lost or stored
// twice, and the base must be whole after the second run.
void sweepFullDisk(FaultScenario& bulky, const std::string& what) {
  constexpr uint64_t kPage = 4096;
  Figures f;
  int fitted = 0;  // points in a row where the first run found room enough
  for (uint64_t free = 0; fitted < 3 && free < (8u << 20); free += kPage) {
    bool mounted = false;
    const PointOutcome o = bulky.runPointOnFullDisk(free, &mounted);
    if (!mounted) GTEST_SKIP() << "cannot mount a small file system here";
    fitted = o.faultExit == 0 ? fitted + 1 : 0;
    judge("free " + std::to_string(free), o, true, 101, f);
  }
  show("disk full, one page more each point" + what, f);
  EXPECT_GE(f.points, 10);
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.inconsistent, 0);
  EXPECT_EQ(f.badExit, 0);
  EXPECT_EQ(f.duplicated, 0);
}

TEST(DiskFullSweep, AFullDiskLosesNoMailAndStoresNothingTwice) {
  // A run that writes some hundred pages: the base's text, packets, bundles.
  static FaultScenario bulky(150);
  sweepFullDisk(bulky, "");
}

// Without MULTI the base's index records wait for every hundredth message:
// more than a hundred messages, so that both the batch and the rest the end
// of the run writes meet the full disk.
TEST(DiskFullSweep, WithoutMultiAFullDiskLosesNoMailAndStoresNothingTwice) {
  static FaultScenario bulky(150, false);
  sweepFullDisk(bulky, " (without MULTI)");
}

// SIGKILL just before the k-th file operation of any kind, at points spread
// over the whole run: nothing of the program's own ending runs.
void sweepKills(FaultScenario& scenario, const std::string& what) {
  const long n = scenario.operationCount("");
  ASSERT_GT(n, 0);
  const long wanted = 300;
  const long step = n <= wanted ? 1 : n / wanted;
  Figures f;
  for (long k = 1; k <= n; k += step) {
    const std::string plan = std::to_string(k) + ":kill";
    judge(plan, scenario.runPoint(plan), false, 0, f);
  }
  show("SIGKILL over " + std::to_string(n) + " operations" + what, f);
  EXPECT_GE(f.points, 200);
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.inconsistent, 0);
  EXPECT_EQ(f.badExit, 0);
}

TEST(KillSweep, KilledAnywhereLosesNoMail) { sweepKills(scenario(), ""); }

// Without MULTI, and past a hundred messages: killed while index records
// are held, before or after the hundredth message writes them.
TEST(KillSweep, WithoutMultiKilledAnywhereLosesNoMail) {
  static FaultScenario bulky(150, false);
  sweepKills(bulky, " (without MULTI)");
}

}  // namespace
}  // namespace vorlan::test
