// Three runs under MULTI toss into one base at the same time, each from its
// own working directory with its own VORLAN.DUP, while a BBS-style writer
// (tools/bbs_post.py, holding the same lock on bytes 406-407 of MSGINFO.BBS)
// enters local messages: every message ends up in the base exactly once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/toss_fixture.h"
#include "support/base_checker.h"

namespace vorlan::test {
namespace {

constexpr int kRuns = 3;
constexpr int kPacketsPerRun = 3;
constexpr int kMessagesPerPacket = 40;
constexpr int kLocalMessages = 40;

std::string subjectOf(int run, int packet, int message) {
  return "Run " + std::to_string(run) + " packet " + std::to_string(packet) + " message " +
         std::to_string(message);
}

TEST(ConcurrentBase, ThreeRunsAndABbsWriterStoreEveryMessageOnce) {
  TempDir shared;
  const std::string qbbs = shared.file("QBBS");
  makeDirs(qbbs);
  std::vector<std::unique_ptr<TossSystem>> systems;
  std::vector<std::vector<std::string>> packetNames(kRuns);
  std::vector<std::string> expected;
  for (int r = 0; r < kRuns; ++r) {
    systems.push_back(std::make_unique<TossSystem>("", "1 FIDO.TECH 2:250/1\r\n2 FIDO.CHAT 2:250/1\r\n"));
    TossSystem& s = *systems.back();
    s.writeControl("MULTI\r\n");
    // The shared base instead of the system's own QBBS directory.
    writeFile(s.path("VORLAN.CTL"), readFile(s.path("VORLAN.CTL")) + "QUICKBBSPATH " + qbbs + "/\r\n");
    for (int p = 0; p < kPacketsPerRun; ++p) {
      std::string messages;
      for (int m = 0; m < kMessagesPerPacket; ++m) {
        const std::string subject = subjectOf(r, p, m);
        expected.push_back(subject);
        if (!messages.empty()) messages += ", ";
        messages += echoJson(m % 2 ? "FIDO.CHAT" : "FIDO.TECH", subject,
                             "Text of " + subject + "\\n" + std::string(300 + 37 * m, 'x') + "\\n");
      }
      const std::string name = "0000" + std::to_string(r) + "00" + std::to_string(p) + ".PKT";
      s.packet(name, "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [" + messages + "]}");
      packetNames[r].push_back(name);
    }
  }
  for (int i = 0; i < kLocalMessages; ++i) expected.push_back("Local " + std::to_string(i));
  const std::string writer =
      "import sys\nsys.path.insert(0, sys.argv[1])\nfrom bbs_post import post_message\n"
      "for i in range(" + std::to_string(kLocalMessages) + "):\n"
      "    post_message(sys.argv[2], 1 + i % 2, 'Sysop', 'All', 'Local %d' % i, 'Entered here ' * (i + 1))\n";

  std::vector<RunResult> results(kRuns + 1);
  std::vector<std::thread> threads;
  for (int r = 0; r < kRuns; ++r) {
    threads.emplace_back([&, r] { results[r] = systems[r]->run(packetNames[r]); });
  }
  threads.emplace_back([&] {
    results[kRuns] = runProgram("/usr/bin/python3", {"-c", writer, sourcePath("tools"), qbbs}, shared.path());
  });
  for (std::thread& t : threads) t.join();
  for (const RunResult& r : results) ASSERT_EQ(r.exitCode, 0) << r.output;

  const BaseCheck c = checkBase(qbbs);
  EXPECT_TRUE(c.consistent()) << c.report();
  std::map<std::string, int> seen;
  for (const CheckedMessage& m : c.messages) {
    ++seen[m.subject];
    // No block of another message's text in between.
    const std::string mark = m.subject.compare(0, 5, "Local") == 0 ? "Entered here" : "Text of " + m.subject;
    EXPECT_NE(m.text.find(mark), std::string::npos) << m.subject;
  }
  for (const std::string& s : expected) EXPECT_EQ(seen[s], 1) << s;
  EXPECT_EQ(c.messages.size(), expected.size());
}

}  // namespace
}  // namespace vorlan::test
