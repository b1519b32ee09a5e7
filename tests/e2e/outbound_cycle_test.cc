// Bundles and attaches over several runs of the real binary, with the real
// archivers behind the front-ends: a first run packs and attaches, a second
// run of the same day adds to the waiting bundles, the mailer marks one
// attach sent, and a third run cuts that bundle and starts the next number.
// Runs back to back, with the real clock and with one that stands still or
// goes back, must leave every downlink each message once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/toss_fixture.h"
#include "support/archive_fixtures.h"
#include "support/downlink_mail.h"
#include "support/test_packet_reader.h"

namespace vorlan::test {
namespace {

const char* const kControl =
    "ZONE 2 fidonet\r\nDOMAIN fidonet 2:250/100\r\n"
    "MAILPATH MAIL/\r\nDUPPATH DUP/\r\nHOLDPATH HOLD/\r\nTEMPPATH TEMP/\r\n"
    "ARCHIVEPATH OUT/\r\nQUICKBBSPATH QBBS/\r\n"
    "PACK 2:250/3 PKZIP -A\r\nPACK 2:250/4 ARJ A\r\n";
// 2:250/1 feeds the area; 2, 3 and 4 receive it (ARC by default, ZIP, ARJ).
const char* const kAreas = "1 FIDO.TECH 2:250/1 2 3 4 5\r\n";

struct Downlink {
  const char* address;
  const char* bundlePrefix;  // 250 - 250, 100 - node
  const char* unpacker;
  uint16_t node;
};
const Downlink kDownlinks[] = {
    {"2:250/2", "00000062", "arc", 2},
    {"2:250/3", "00000061", "unzip", 3},
    {"2:250/4", "00000060", "arj", 4},
};

std::string packetJson(const std::string& subject) {
  return "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"date\": \"2024-06-03 09:00:00\", "
         "\"messages\": [" +
         echoJson("FIDO.TECH", subject, "Body of " + subject + "\\n",
                  "\"seen_by\": [\"2:250/1\"], \"path\": [\"2:250/1\"]") +
         "]}";
}

class OutboundCycle : public ::testing::Test {
 protected:
  OutboundCycle() : system_("", kAreas) { writeFile(system_.path("VORLAN.CTL"), kControl); }

  // An empty clock runs with the real one.
  RunResult run(const std::string& packet, const std::string& subject, const std::string& clock) {
    system_.packet(packet, packetJson(subject));
    const std::string frontends = std::string(VORLAN_BINARY_DIR) + "/frontends";
    const char* path = std::getenv("PATH");
    std::map<std::string, std::string> env = {{"PATH", frontends + ":" + (path ? path : "/usr/bin:/bin")},
                                              {"COMSPEC", frontends + "/command"},
                                              {"VORLAN_NO_DELAY", "1"}};
    if (!clock.empty()) env["VORLAN_CLOCK"] = clock;
    return runProgram("vorlan", {packet}, system_.path(""), env);
  }

  // Runs one after another, each tossing one new message: `gapsMs` before
  // each run after the first, `clocks` run by run (the real clock past its
  // end). The downlinks' faults, empty when each got every message once.
  std::string runInTurn(const std::vector<int>& gapsMs, const std::vector<std::string>& clocks) {
    std::vector<std::string> subjects;
    for (size_t i = 0; i <= gapsMs.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapsMs[i - 1]));
      const std::string n = std::to_string(i + 1);
      RunResult r = run("IN" + n + ".PKT", "Back to back " + n, i < clocks.size() ? clocks[i] : "");
      EXPECT_EQ(r.exitCode, 0) << r.output;
      subjects.push_back("Back to back " + n);
    }
    std::map<std::string, std::vector<std::string>> expected;
    for (const char* d : {"250/2", "250/3", "250/4", "250/5"}) expected[d] = subjects;
    return describeDelivery(judgeDelivery(mailForDownlinks({system_.path("")}), expected));
  }

  std::string bundleDir() const { return system_.path("OUT/fidonet.002/"); }

  std::vector<StoredMessage> attaches() const {
    std::vector<StoredMessage> out;
    for (auto& m : system_.stored("MAIL")) {
      if (m.from == "ArcMail") out.push_back(m);
    }
    return out;
  }

  // Unpacks a bundle with the real archiver into a fresh directory and
  // reads every packet in it; the subjects of their messages in order.
  std::vector<std::string> bundleSubjects(const Downlink& d, const std::string& bundle) {
    TempDir into;
    RunResult r;
    const std::string unpacker = findHostTool(d.unpacker);
    if (std::string(d.unpacker) == "arc") {
      r = runProgram(unpacker, {"x", bundle}, into.path());
    } else if (std::string(d.unpacker) == "unzip") {
      r = runProgram(unpacker, {"-o", bundle, "-d", into.path()}, into.path());
    } else {
      r = runProgram(unpacker, {"e", "-y", bundle, into.path() + "/"}, into.path());
    }
    EXPECT_EQ(r.exitCode, 0) << d.unpacker << " " << bundle << "\n" << r.output;
    std::vector<std::string> subjects;
    for (const std::string& name : listDir(into.path())) {
      PacketContents p = readPacketFile(into.file(name));
      EXPECT_TRUE(p.terminated) << name;
      EXPECT_EQ(p.destNode, d.node) << name;
      EXPECT_EQ(p.origNode, 100) << name;
      for (const PackedMessage& m : p.messages) subjects.push_back(m.subject);
    }
    return subjects;
  }

  TossSystem system_;
};

TEST_F(OutboundCycle, PackAddSentAndNextBundle) {
  // 2024-06-03 was a Monday.
  RunResult r1 = run("IN1.PKT", "First", "2024-06-03 10:00:00");
  ASSERT_EQ(r1.exitCode, 0) << r1.output;
  std::vector<StoredMessage> first = attaches();
  ASSERT_EQ(first.size(), 4u) << r1.output;
  for (size_t i = 0; i < 3; ++i) {
    const Downlink& d = kDownlinks[i];
    SCOPED_TRACE(d.address);
    const std::string name = std::string(d.bundlePrefix) + ".MO0";
    EXPECT_EQ(first[i].subject, "OUT/FIDONET.002/" + std::string(d.bundlePrefix) + ".MO0");
    EXPECT_EQ(first[i].attribute, 0x0191);
    EXPECT_EQ(bundleSubjects(d, bundleDir() + name), std::vector<std::string>{"First"});
  }
  EXPECT_TRUE(listDir(system_.path("TEMP")).empty()) << "packets left behind";
  // 2:250/5 got the mail too but has no outbound of its own here: ARC as well.
  EXPECT_TRUE(exists(bundleDir() + "0000005f.MO0"));

  // Same day: the bundles are still waiting, so they grow and no attach is added.
  RunResult r2 = run("IN2.PKT", "Second", "2024-06-03 11:00:00");
  ASSERT_EQ(r2.exitCode, 0) << r2.output;
  EXPECT_EQ(attaches().size(), 4u) << r2.output;
  for (const Downlink& d : kDownlinks) {
    SCOPED_TRACE(d.address);
    EXPECT_EQ(bundleSubjects(d, bundleDir() + d.bundlePrefix + ".MO0"),
              (std::vector<std::string>{"First", "Second"}));
  }

  // The mailer sends 2:250/2's bundle and marks its attach sent.
  const std::string sentMsg = system_.path("MAIL/" + first[0].file);
  std::string msg = readFile(sentMsg);
  msg[186] = static_cast<char>(msg[186] | 0x08);
  writeFile(sentMsg, msg);

  RunResult r3 = run("IN3.PKT", "Third", "2024-06-03 12:00:00");
  ASSERT_EQ(r3.exitCode, 0) << r3.output;
  EXPECT_NE(r3.output.find("(OUT/FIDONET.002/00000062.MO0 truncated)"), std::string::npos)
      << r3.output;
  EXPECT_FALSE(exists(sentMsg));
  // The sent bundle is gone; the next number holds only the new mail.
  EXPECT_FALSE(exists(bundleDir() + "00000062.MO0"));
  EXPECT_EQ(bundleSubjects(kDownlinks[0], bundleDir() + "00000062.MO1"),
            std::vector<std::string>{"Third"});
  for (size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(kDownlinks[i].address);
    EXPECT_EQ(bundleSubjects(kDownlinks[i], bundleDir() + kDownlinks[i].bundlePrefix + ".MO0"),
              (std::vector<std::string>{"First", "Second", "Third"}));
  }
  std::vector<StoredMessage> now = attaches();
  ASSERT_EQ(now.size(), 4u);
  int forMo1 = 0;
  for (const StoredMessage& m : now) forMo1 += m.subject == "OUT/FIDONET.002/00000062.MO1";
  EXPECT_EQ(forMo1, 1);
}

TEST_F(OutboundCycle, NextDayStartsAfresh) {
  RunResult r1 = run("IN1.PKT", "Monday", "2024-06-03 10:00:00");
  ASSERT_EQ(r1.exitCode, 0) << r1.output;
  // Every attach sent overnight.
  for (const StoredMessage& m : attaches()) {
    const std::string path = system_.path("MAIL/" + m.file);
    std::string msg = readFile(path);
    msg[186] = static_cast<char>(msg[186] | 0x08);
    writeFile(path, msg);
  }
  RunResult r2 = run("IN2.PKT", "Tuesday", "2024-06-04 10:00:00");
  ASSERT_EQ(r2.exitCode, 0) << r2.output;
  // Monday's emptied bundles are deleted; Tuesday's start at number 0.
  for (const Downlink& d : kDownlinks) {
    SCOPED_TRACE(d.address);
    EXPECT_FALSE(exists(bundleDir() + d.bundlePrefix + ".MO0"));
    EXPECT_EQ(bundleSubjects(d, bundleDir() + d.bundlePrefix + ".TU0"),
              std::vector<std::string>{"Tuesday"});
  }
  EXPECT_EQ(attaches().size(), 4u);
}

// A packer's add replaces a member of the same name, so a packet named as
// one still waiting in the bundle would take its place.
TEST_F(OutboundCycle, RealClockRunsAnyGapApartLoseNothing) {
  // None, under one packed two-second tick, across one or two, and past them.
  EXPECT_EQ(runInTurn({0, 300, 1050, 3050, 0, 2000, 5000, 100, 4000}, {}), "");
}

TEST_F(OutboundCycle, ClockStandingStillOrGoingBackLosesNothing) {
  // The same moment twice, an hour earlier (the clock set back), the first
  // moment again.
  EXPECT_EQ(runInTurn({0, 0, 0},
                      {"2024-06-03 10:00:00", "2024-06-03 10:00:00", "2024-06-03 09:00:00",
                       "2024-06-03 10:00:00"}),
            "");
}

}  // namespace
}  // namespace vorlan::test
