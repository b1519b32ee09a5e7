// vlpack killed before each of its file operations, or each of them failing:
// what is left must be the old base or the packed one, whole (after vorlan's
// next open has carried out a committed swap), and a later pack must finish it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "support/base_checker.h"
#include "support/pack_fixture.h"

namespace vorlan::test {
namespace {

// The system that sweep points copy, with its base files as they stand before a pack and as a
// fault-free pack leaves them. runPoint compares a point's result with both maps byte for byte.
struct PackTemplate {
  PackSystem system;
  std::map<std::string, std::string> oldFiles, newFiles;
};

void copyTree(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// Takes the names in QBBS that contain ".BBS" in upper case and maps each to its whole content.
// Comparing two such maps therefore also catches a base file that is missing or extra, while files
// with other names do not count.
std::map<std::string, std::string> baseFiles(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& name : listDir(dir + "/QBBS")) {
    if (name.find(".BBS") != std::string::npos) out[name] = readFile(dir + "/QBBS/" + name);
  }
  return out;
}

// The clock is pinned so that packs run at different moments can be compared byte for byte.
// Entries of extra are stored last and replace a default of the same name.
RunResult packIn(const std::string& dir, const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env = {{"VORLAN_CLOCK", PackSystem::kClock}};
  for (const auto& [k, v] : extra) env[k] = v;
  return runProgram("vlpack", {}, dir, env);
}

// Built on the first call and then shared by the tests in this program, so callers must copy the
// system and never pack it in place.
PackTemplate& scenario() {
  static std::unique_ptr<PackTemplate> t;
  if (t) return *t;
  t = std::make_unique<PackTemplate>();
  PackSystem& p = t->system;
  std::vector<Posting> postings;
  // S3, S6, S9 and S12 go to FIDO.CHAT and the other eight to FIDO.TECH. The month is 1 + i / 3,
  // so S1 falls in January and S12 in May, which keeps it to one digit after the "0".
  for (int i = 1; i <= 12; ++i) {
    postings.push_back({i % 3 == 0 ? "FIDO.CHAT" : "FIDO.TECH", "S" + std::to_string(i),
                        "2024-0" + std::to_string(1 + i / 3) + "-10 10:00:00"});
  }
  p.toss(postings);
  p.postLocal(1, "Local waiting", "2024-01-02 10:00:00");
  p.remove("S5");
  p.link("S7", "S8");
  p.writeLastRead({{{1, uint16_t(p.numberOf("S7"))}, {2, uint16_t(p.numberOf("S9"))}}});
  writeFile(p.path("VLPACK.CTL"), "DEFAULT DAYS 120\r\nFIDO.TECH KEEP 5\r\n");
  t->oldFiles = baseFiles(p.path(""));
  // The reference pack runs in a copy, because the template itself has to stay unpacked for the
  // sweep points.
  TempDir done;
  copyTree(p.path(""), done.path());
  RunResult r = packIn(done.path(), {});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  t->newFiles = baseFiles(done.path());
  // If the pack changed nothing, a point would match both maps and the sweep could not tell the
  // old base from the new.
  EXPECT_NE(t->oldFiles, t->newFiles);
  return *t;
}

// Counts the operations of an undisturbed pack: the fault is set for operation 99999999, far
// beyond what the run should reach, and the number is read back from the count file.
long packOperations() {
  TempDir copy;
  copyTree(scenario().system.path(""), copy.path());
  RunResult r = packIn(copy.path(), {{"VORLAN_FAULT", "99999999:1"}, {"VORLAN_FAULT_COUNT", copy.file("count")}});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return std::stol(readFile(copy.file("count")));
}

// mixed also takes points whose files match a known base but fail checkBase or stop vorlan, so
// oldBase, newBase and mixed can add up to more than points.
struct Tally {
  long points = 0, oldBase = 0, newBase = 0, mixed = 0, unfinished = 0;
};

// One sweep point: the faulty pack, then vorlan (which completes a committed
// swap on open), then a fault-free pack.
void runPoint(const std::string& plan, Tally& t) {
  TempDir copy;
  copyTree(scenario().system.path(""), copy.path());
  const RunResult faulty = packIn(copy.path(), {{"VORLAN_FAULT", plan}});
  // vorlan has to run before the files are read, since a swap that was committed but cut short
  // would otherwise look like a mixed base.
  const RunResult opened = runProgram("vorlan", {"-I"}, copy.path(), {{"VORLAN_NO_DELAY", "1"}});
  const auto left = baseFiles(copy.path());
  const BaseCheck check = checkBase(copy.file("QBBS"));
  ++t.points;
  const bool isOld = left == scenario().oldFiles, isNew = left == scenario().newFiles;
  if (isOld) ++t.oldBase;
  if (isNew) ++t.newBase;
  if ((!isOld && !isNew) || !check.consistent() || opened.exitCode != 0) {
    // The first three failures are printed in detail; later ones are still counted, which keeps a
    // broken sweep readable.
    if (++t.mixed <= 3) {
      ADD_FAILURE() << "VORLAN_FAULT=" << plan << ": neither the old nor the packed base\n"
                    << check.report() << faulty.output << "\n---- vorlan ----\n" << opened.output;
    }
    return;
  }
  const RunResult again = packIn(copy.path(), {});
  // Both outcomes must lead to the same bytes, so packing an already packed base has to leave it
  // unchanged.
  if (again.exitCode != 0 || baseFiles(copy.path()) != scenario().newFiles) {
    if (++t.unfinished <= 3) ADD_FAILURE() << "VORLAN_FAULT=" << plan << ": a later pack did not finish\n" << again.output;
  }
}

void show(const std::string& what, const Tally& t) {
  std::printf("[sweep] vlpack %s: %ld points, old base %ld, packed base %ld, mixed %ld, unfinished %ld\n",
              what.c_str(), t.points, t.oldBase, t.newBase, t.mixed, t.unfinished);
  std::fflush(stdout);
}

TEST(PackKillSweep, KilledBeforeAnyOperationLeavesTheOldBaseOrTheNew) {
  const long n = packOperations();
  ASSERT_GT(n, 20);
  Tally t;
  // The loop goes one past the last counted operation, so its final run should finish without
  // being killed.
  for (long k = 1; k <= n + 1; ++k) runPoint(std::to_string(k) + ":kill", t);
  show("SIGKILL over " + std::to_string(n) + " operations", t);
  EXPECT_EQ(t.mixed, 0);
  EXPECT_EQ(t.unfinished, 0);
  EXPECT_GT(t.oldBase, 0);
  // The uninterrupted last run accounts for one packed base by itself; a second one proves that
  // some kill came after the commit.
  EXPECT_GT(t.newBase, 1) << "kills after the commit point";
}

// One kind of failing operation: ops is the letter that ends the fault plan and error the number
// in its middle, as in "3:29:w" for the third point of Write.
struct PackFault {
  const char* name;
  const char* ops;
  int error;
};

class PackFaultSweep : public ::testing::TestWithParam<PackFault> {};

TEST_P(PackFaultSweep, AFailedOperationLeavesTheOldBaseOrTheNew) {
  const PackFault f = GetParam();
  TempDir copy;
  copyTree(scenario().system.path(""), copy.path());
  // The counting run carries the same operation letter as the sweep, so n is the range for k with
  // this kind of operation rather than the total for the pack.
  RunResult counted = packIn(copy.path(), {{"VORLAN_FAULT", std::string("99999999:1:") + f.ops},
                                           {"VORLAN_FAULT_COUNT", copy.file("count")}});
  ASSERT_EQ(counted.exitCode, 0) << counted.output;
  const long n = std::stol(readFile(copy.file("count")));
  ASSERT_GT(n, 0);
  Tally t;
  for (long k = 1; k <= n; ++k) {
    runPoint(std::to_string(k) + ":" + std::to_string(f.error) + ":" + f.ops, t);
  }
  show(std::string(f.name) + " error " + std::to_string(f.error), t);
  EXPECT_EQ(t.mixed, 0);
  EXPECT_EQ(t.unfinished, 0);
}

// The lambda turns name into the test's suffix, so names must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Operations, PackFaultSweep,
                         ::testing::Values(PackFault{"Write", "w", 29}, PackFault{"Create", "c", 5},
                                           PackFault{"Rename", "n", 5}, PackFault{"Read", "r", 30},
                                           PackFault{"Delete", "d", 5}, PackFault{"Lock", "l", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlan::test
