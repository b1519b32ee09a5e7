// Every file operation of a realistic run, one at a time, fails with a DOS
// error or is the point where the process is killed; after each, and a
// fault-free run behind it, no inbound message may be lost and the base must
// be sound, and no message may be stored twice. Beside the base, what each
// downlink will receive is counted: messages it never gets and messages it
// gets twice (none may do either).
// Each sweep runs with the clock pinned and with the real clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "faults/fault_scenario.h"

namespace vorlan::test {
namespace {

FaultScenario& scenario(ScenarioClock clock) {
  static std::map<ScenarioClock, std::unique_ptr<FaultScenario>> s;
  auto& one = s[clock];
  if (!one) one = std::make_unique<FaultScenario>(clock);
  return *one;
}

const char* clockName(ScenarioClock clock) { return clock == ScenarioClock::kPinned ? "Pinned" : "Real"; }

struct DownlinkFigures {
  long lost = 0, doubled = 0, pointsLosing = 0, pointsDoubling = 0;
};

struct Figures {
  long points = 0, lost = 0, duplicated = 0, pointsWithDuplicates = 0, inconsistent = 0, badExit = 0;
  std::map<std::string, DownlinkFigures> downlinks;
  long held = 0, pointsHolding = 0;  // not sent on: their packet went to HOLDPATH
  long downlinkLost() const {
    long n = 0;
    for (const auto& [d, f] : downlinks) n += f.lost;
    return n;
  }
  long downlinkDoubled() const {
    long n = 0;
    for (const auto& [d, f] : downlinks) n += f.doubled;
    return n;
  }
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
  for (const auto& [downlink, d] : o.delivery) {
    DownlinkFigures& df = f.downlinks[downlink];
    df.lost += static_cast<long>(d.lost.size());
    df.doubled += static_cast<long>(d.doubled.size());
    if (!d.lost.empty()) ++df.pointsLosing;
    if (!d.doubled.empty()) ++df.pointsDoubling;
  }
  f.held += o.heldFromDownlinks;
  if (o.heldFromDownlinks > 0) ++f.pointsHolding;
  const std::string delivery = describeDelivery(o.delivery);
  if (!delivery.empty() && std::getenv("VORLAN_SWEEP_SHOW") != nullptr) {
    std::printf("[point] VORLAN_FAULT=%s: %s\n", plan.c_str(), delivery.c_str());
    if (delivery.find("lost") != std::string::npos) std::printf("%s\n", o.output.c_str());
  }
  const long failures = f.badExit + f.lost + f.inconsistent + f.downlinkLost();
  if (std::getenv("VORLAN_SWEEP_SHOW") != nullptr && o.duplicated > 0) {
    std::printf("[duplicated] %s: %d\n%s\n", plan.c_str(), o.duplicated, o.output.c_str());
  }
  if (failures > 0 && failures <= 3) {
    std::string lost;
    for (const std::string& s : o.lost) lost += "\"" + s + "\" ";
    ADD_FAILURE() << "VORLAN_FAULT=" << plan << ": exit " << o.faultExit << ", second run exit "
                  << o.secondExit << "; lost: " << lost << "; downlinks: " << delivery << "\n"
                  << o.inconsistency << o.output.substr(0, 6000);
  }
}

void show(const std::string& what, const Figures& f) {
  std::printf("[sweep] %s: %ld points, lost %ld, duplicated %ld (at %ld points), inconsistent %ld, "
              "wrong exit %ld\n",
              what.c_str(), f.points, f.lost, f.duplicated, f.pointsWithDuplicates, f.inconsistent,
              f.badExit);
  std::printf("[sweep]   held in HOLDPATH, not sent on: %ld (at %ld points)\n", f.held, f.pointsHolding);
  for (const auto& [downlink, d] : f.downlinks) {
    std::printf("[sweep]   downlink %s: lost %ld (at %ld points), doubled %ld (at %ld points)\n",
                downlink.c_str(), d.lost, d.pointsLosing, d.doubled, d.pointsDoubling);
  }
  std::fflush(stdout);
  ::testing::Test::RecordProperty("points", static_cast<int>(f.points));
  ::testing::Test::RecordProperty("duplicated", static_cast<int>(f.duplicated));
}

// What every sweep holds: no message lost, in the base or on a downlink, the
// base sound after the recovery run, every exit as expected, and nothing
// stored or sent twice.
void expectNothingLostOrDoubled(const Figures& f) {
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.downlinkLost(), 0);
  EXPECT_EQ(f.inconsistent, 0);
  EXPECT_EQ(f.badExit, 0);
  EXPECT_EQ(f.duplicated, 0);
  EXPECT_EQ(f.downlinkDoubled(), 0);
}

struct FaultKind {
  const char* name;
  const char* ops;  // the seam's letters
  int error;        // DOS error injected
};

class FaultSweep : public ::testing::TestWithParam<std::tuple<FaultKind, ScenarioClock>> {};

TEST_P(FaultSweep, EveryOperationFailingLosesNoMail) {
  const auto [kind, clock] = GetParam();
  FaultScenario& s = scenario(clock);
  const long n = s.operationCount(kind.ops);
  ASSERT_GT(n, 0) << kind.name;
  Figures f;
  for (long k = 1; k <= n; ++k) {
    const std::string plan = std::to_string(k) + ":" + std::to_string(kind.error) + ":" + kind.ops;
    judge(plan, s.runPoint(plan), true, kind.error, f);
  }
  show(std::string(kind.name) + " error " + std::to_string(kind.error) + ", " + clockName(clock) +
           " clock",
       f);
  // A stop whose packet writes failed takes the packets, the base and the
  // dupe ring back to the same point, so nothing is stored or sent twice.
  expectNothingLostOrDoubled(f);
}

// Write fault, disk full, access denied, read fault, lock violation (asked
// again) and a lock refused outright.
INSTANTIATE_TEST_SUITE_P(
    Operations, FaultSweep,
    ::testing::Combine(::testing::Values(FaultKind{"Write", "w", 29}, FaultKind{"DiskFull", "w", 101},
                                         FaultKind{"Create", "c", 5}, FaultKind{"Rename", "n", 5},
                                         FaultKind{"Read", "r", 30}, FaultKind{"Delete", "d", 5},
                                         FaultKind{"LockBusy", "l", 33}, FaultKind{"LockDenied", "l", 5}),
                       ::testing::Values(ScenarioClock::kPinned, ScenarioClock::kReal)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + clockName(std::get<1>(info.param));
    });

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
  // A stop whose packets could not be written takes them, the base and the
  // dupe ring back to the last point where all were on disk together: the
  // messages handled since are tossed again, stored and sent once.
  expectNothingLostOrDoubled(f);
}

TEST(DiskFullSweep, AFullDiskLosesNoMailAndStoresNothingTwice) {
  // A run that writes some hundred pages: the base's text, packets, bundles.
  static FaultScenario bulky(ScenarioClock::kPinned, 150);
  sweepFullDisk(bulky, "");
}

// Without MULTI the base's index records wait for every hundredth message:
// more than a hundred messages, so that both the batch and the rest the end
// of the run writes meet the full disk.
TEST(DiskFullSweep, WithoutMultiAFullDiskLosesNoMailAndStoresNothingTwice) {
  static FaultScenario bulky(ScenarioClock::kPinned, 150, false);
  sweepFullDisk(bulky, " (without MULTI)");
}

// SIGKILL just before the k-th file operation of any kind, at points spread
// over the whole run: nothing of the program's own ending runs.
void sweepKills(FaultScenario& s, const std::string& what) {
  const long n = s.operationCount("");
  ASSERT_GT(n, 0);
  const long wanted = 300;
  const long step = n <= wanted ? 1 : n / wanted;
  Figures f;
  for (long k = 1; k <= n; k += step) {
    const std::string plan = std::to_string(k) + ":kill";
    judge(plan, s.runPoint(plan), false, 0, f);
  }
  show("SIGKILL over " + std::to_string(n) + " operations" + what, f);
  EXPECT_GE(f.points, 200);
  // The next run takes the base, the packets and the dupe ring back to the
  // killed run's last secured point before it tosses the sources again.
  expectNothingLostOrDoubled(f);
}

class KillSweep : public ::testing::TestWithParam<ScenarioClock> {};

TEST_P(KillSweep, KilledAnywhereLosesNoMail) {
  const ScenarioClock clock = GetParam();
  sweepKills(scenario(clock), ", " + std::string(clockName(clock)) + " clock");
}

INSTANTIATE_TEST_SUITE_P(Clocks, KillSweep,
                         ::testing::Values(ScenarioClock::kPinned, ScenarioClock::kReal),
                         [](const auto& info) { return std::string(clockName(info.param)); });

// Killed, and the next run killed again while it takes back what the first
// left (it does so before it tosses anything, within its first operations):
// the run after that still stores and sends every message once.
TEST(KillAgainSweep, KilledAgainWhileUndoingAKilledRunLosesNoMail) {
  FaultScenario& s = scenario(ScenarioClock::kPinned);
  const long n = s.operationCount("");
  ASSERT_GT(n, 0);
  Figures f;
  // The undo is over after about 45 operations of the scenario.
  for (long first = n / 12; first < n; first += n / 6) {
    for (long second = 1; second <= 50; ++second) {
      const std::string plan = std::to_string(first) + ":kill";
      const std::string again = std::to_string(second) + ":kill";
      judge(plan + " then " + again, s.runPoints({plan, again}), false, 0, f);
    }
  }
  show("SIGKILL, then SIGKILL again early in the next run", f);
  expectNothingLostOrDoubled(f);
}

// Without MULTI, and past a hundred messages: killed while index records
// are held, before or after the hundredth message writes them.
TEST(KillSweepWithoutMulti, KilledAnywhereLosesNoMail) {
  static FaultScenario bulky(ScenarioClock::kPinned, 150, false);
  sweepKills(bulky, " (without MULTI)");
}

}  // namespace
}  // namespace vorlan::test
