// Runs started together on one system directory, as cron and a mailer's
// after-session hook start them: with and without MULTI, two and three at
// once, with the real clock. The instance lock makes them take turns, so every
// inbound message is stored exactly once and the base stays sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/sweep_fixture.h"
#include "support/base_checker.h"

namespace vorlan::test {
namespace {

// Eight packets of 150 messages give 1200 subjects to account for, so the runs have enough work to
// overlap.
constexpr int kPackets = 8;
constexpr int kMessagesPerPacket = 150;

// The subject is the message's identity in this test: packet 3, message 17 is always "Packet 3
// message 17", and no other pair gives the same text, so counting subjects counts messages.
std::string subjectOf(int packet, int message) {
  return "Packet " + std::to_string(packet) + " message " + std::to_string(message);
}

struct Together {
  int runs;
  bool multi;
};

class ConcurrentRuns : public ::testing::TestWithParam<Together> {};

TEST_P(ConcurrentRuns, EveryMessageIsStoredOnceAndTheBaseStaysSound) {
  const Together t = GetParam();
  SweepSystem s(std::string(t.multi ? "MULTI\r\n" : "") +
                "ARCHIVEPATH OUT/\r\nPACK 2:250/2 PKZIP -A\r\nPACK 2:250/3 PKZIP -A\r\nPACK 2:250/4 PKZIP -A\r\n");
  makeDirs(s.path("OUT"));
  s.system().writeAreas("1 FIDO.TECH 2:250/1 2:250/2 2:250/3 2:250/4\r\n");
  for (int p = 0; p < kPackets; ++p) {
    std::vector<std::string> subjects;
    for (int m = 0; m < kMessagesPerPacket; ++m) subjects.push_back(subjectOf(p, m));
    char name[16];
    // The name fills the buffer exactly: "IN/0000A000.PKT" is 15 characters plus the closing NUL.
    // A longer directory or extension needs a larger array, or snprintf cuts the name short.
    std::snprintf(name, sizeof name, "IN/%08X.PKT", 0xA000 + p);
    writeFile(s.path(name), s.packetBytes(subjects));
  }

  // Sized before any thread starts, so the vector never moves and each thread writes only its own
  // element without a lock. The run number is captured by value because the loop goes on changing
  // r.
  std::vector<RunResult> results(t.runs);
  std::vector<std::thread> threads;
  for (int r = 0; r < t.runs; ++r) threads.emplace_back([&, r] { results[r] = s.run(); });
  for (std::thread& th : threads) th.join();

  // Failed runs are counted and checked with EXPECT, not ASSERT, so the base is still examined and
  // the summary line still printed.
  int badExits = 0;
  for (const RunResult& r : results) {
    if (r.exitCode != 0) ++badExits;
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
  const BaseCheck base = checkBase(s.path("QBBS"));
  std::map<std::string, int> seen;
  for (const CheckedMessage& m : base.messages) {
    if (!m.deleted) ++seen[m.subject];
  }
  int lost = 0, doubled = 0;
  for (int p = 0; p < kPackets; ++p) {
    for (int m = 0; m < kMessagesPerPacket; ++m) {
      const int n = seen[subjectOf(p, m)];
      if (n == 0) ++lost;
      // A message found three times adds 2 here: only the surplus copies count as doubled.
      if (n > 1) doubled += n - 1;
    }
  }
  std::printf("[together] %d runs%s: lost %d, doubled in the base %d, base %s, failed runs %d\n", t.runs,
              t.multi ? " with MULTI" : "", lost, doubled, base.consistent() ? "consistent" : "INCONSISTENT",
              badExits);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(doubled, 0);
  EXPECT_TRUE(base.consistent()) << base.report();
}

void PrintTo(const Together& t, std::ostream* os) { *os << t.runs << (t.multi ? " runs with MULTI" : " runs"); }

INSTANTIATE_TEST_SUITE_P(Runs, ConcurrentRuns,
                         ::testing::Values(Together{2, false}, Together{3, false}, Together{2, true},
                                           Together{3, true}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ, hence "2Plain" or "3WithMulti".
                           return std::to_string(info.param.runs) + (info.param.multi ? "WithMulti" : "Plain");
                         });

}  // namespace
}  // namespace vorlan::test
