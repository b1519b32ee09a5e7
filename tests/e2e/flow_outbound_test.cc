// The flow-file outbound over several runs of the real binary: bundles listed
// in the flow files of their flavour and zone, added to while they wait, a
// sent (truncated) bundle followed by the next number, a busy node left alone
// until its flag goes, a stale flag removed, netmail packed by ROUTE.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "e2e/flow_fixture.h"

namespace vorlan::test {
namespace {

const char* const kControl =
    "ZONE 2 fidonet\r\nDOMAIN fidonet 2:250/100\r\nAKA 1:100/100\r\n"
    "ZONE 99 othernet\r\nDOMAIN othernet 99:1/100\r\n"
    "OUTBOUND fidonet OUTB 2\r\nOUTBOUND othernet OTHERNET 99\r\nCRASH 2:250/3\r\nATTR 2:250/5 DIRECT\r\n"
    "ROUTE 3:* 2:250/2\r\nROUTE 2:999/* 2:250/3\r\n";
const char* const kAreas =
    "1 FIDO.TECH 2:250/1 2:250/2 2:250/3 2:250/4.1 2:250/5 1:100/7 99:1/7@othernet\r\n";
// 2024-06-03 was a Monday.
const char* const kMonday = "2024-06-03";

class FlowOutbound : public ::testing::Test {
 protected:
  FlowOutbound() : system_(kControl, kAreas) {
    makeDirs(system_.path("outb"));
    makeDirs(system_.path("othernet"));
    outb_ = system_.path("outb/");
  }

  // Each run a minute after the last, as cron would start them.
  RunResult run(const std::string& subject, const std::string& day = kMonday) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "%s 10:%02d:00", day.c_str(), minute_++);
    if (!subject.empty()) {
      system_.packet("IN.PKT",
                     "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [" +
                         echoJson("FIDO.TECH", subject, "Body of " + subject + "\\n") + "]}");
    }
    RunResult r = runProgram("vorlan", {}, system_.path(""), frontendEnvironment(clock));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r;
  }

  std::vector<std::string> subjectsIn(const std::string& bundle) {
    return subjectsOf(bundlePackets(bundle));
  }

  TossSystem system_;
  std::string outb_;
  int minute_ = 0;
};

TEST_F(FlowOutbound, BundlesListedByFlavourZoneAndPoint) {
  RunResult r = run("First");
  EXPECT_TRUE(system_.stored("MAIL").empty()) << "no file attaches in this flavour";
  EXPECT_TRUE(listDir(system_.path("TEMP")).empty()) << r.output;
  struct Case {
    const char* flow;
    const char* bundle;
  } cases[] = {
      {"00fa0002.flo", "00000062.MO0"},
      {"00fa0003.clo", "00000061.MO0"},
      {"00fa0005.dlo", "0000005f.MO0"},
      {"00fa0004.pnt/00000001.flo", "00fa0063.MO0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flow);
    const std::string flowPath = outb_ + c.flow;
    std::string dir = flowPath.substr(0, flowPath.rfind('/') + 1);
    EXPECT_EQ(flowLines(flowPath), std::vector<std::string>{"#" + dir + c.bundle}) << r.output;
    EXPECT_EQ(subjectsIn(dir + c.bundle), std::vector<std::string>{"First"});
    EXPECT_FALSE(exists(dir + std::string(c.flow).substr(std::string(c.flow).rfind('/') + 1, 8) + ".bsy"));
  }
  // Zone 1 is not the outbound's default zone: its directory is outb.001.
  const std::string zone1 = system_.path("outb.001/");
  EXPECT_EQ(flowLines(zone1 + "00640007.flo"), std::vector<std::string>{"#" + zone1 + "0000005d.MO0"});
  // Another domain has the outbound of its own OUTBOUND line.
  const std::string other = system_.path("othernet/");
  EXPECT_EQ(flowLines(other + "00010007.flo"), std::vector<std::string>{"#" + other + "0000005d.MO0"});
}

TEST_F(FlowOutbound, WaitingBundleGrowsSentOneIsFollowedByTheNext) {
  run("First");
  const std::string flo = outb_ + "00fa0002.flo";
  const std::string mo0 = outb_ + "00000062.MO0";
  run("Second");
  EXPECT_EQ(flowLines(flo), std::vector<std::string>{"#" + mo0}) << "listed once";
  EXPECT_EQ(subjectsIn(mo0), (std::vector<std::string>{"First", "Second"}));

  mailerSent(flo, mo0);
  run("Third");
  EXPECT_FALSE(exists(mo0)) << "the sent bundle goes";
  EXPECT_EQ(flowLines(flo), std::vector<std::string>{"#" + outb_ + "00000062.MO1"});
  EXPECT_EQ(subjectsIn(outb_ + "00000062.MO1"), std::vector<std::string>{"Third"});

  // The sysop deleted the flow file of a bundle that was never sent: it is
  // listed again and grows, rather than being cut.
  std::remove((outb_ + "00fa0003.clo").c_str());
  RunResult r = run("Fourth");
  EXPECT_NE(r.output.find("Listing unsent archive " + outb_ + "00000061.MO0 again"), std::string::npos)
      << r.output;
  EXPECT_EQ(flowLines(outb_ + "00fa0003.clo"), std::vector<std::string>{"#" + outb_ + "00000061.MO0"});
  EXPECT_EQ(subjectsIn(outb_ + "00000061.MO0"),
            (std::vector<std::string>{"First", "Second", "Third", "Fourth"}));

  // Next day: Monday's sent bundle is removed, Tuesday starts at 0.
  mailerSent(flo, outb_ + "00000062.MO1");
  run("Fifth", "2024-06-04");
  EXPECT_FALSE(exists(outb_ + "00000062.MO1"));
  EXPECT_EQ(flowLines(flo), std::vector<std::string>{"#" + outb_ + "00000062.TU0"});
}

TEST_F(FlowOutbound, BusyNodeWaitsAndStaleFlagIsRemoved) {
  run("First");
  const std::string mo0 = outb_ + "00000062.MO0";
  const std::string before = readFile(mo0);
  writeFile(outb_ + "00fa0002.bsy", "4242\n");
  RunResult r = run("Second");
  EXPECT_NE(r.output.find("2:250/2@fidonet is busy"), std::string::npos) << r.output;
  EXPECT_EQ(readFile(mo0), before) << "nothing is added to a bundle that may be on the wire";
  EXPECT_EQ(listDir(system_.path("TEMP")).size(), 1u);
  EXPECT_TRUE(exists(outb_ + "00fa0002.bsy")) << "another program's flag stays";
  // The other nodes went on as usual.
  EXPECT_EQ(subjectsIn(outb_ + "00000061.MO0"), (std::vector<std::string>{"First", "Second"}));

  // Still busy, and more mail: both packets wait.
  run("Third");
  EXPECT_EQ(listDir(system_.path("TEMP")).size(), 2u);

  // The flag was left by a crash half a day ago: it goes, and everything
  // waiting is packed, oldest first.
  const std::time_t old = std::time(nullptr) - 13 * 3600;
  struct utimbuf times = {old, old};
  ASSERT_EQ(::utime((outb_ + "00fa0002.bsy").c_str(), &times), 0);
  r = run("");
  EXPECT_NE(system_.log().find("Removing stale busy flag " + outb_ + "00fa0002.bsy"), std::string::npos)
      << system_.log();
  EXPECT_FALSE(exists(outb_ + "00fa0002.bsy"));
  EXPECT_TRUE(listDir(system_.path("TEMP")).empty()) << r.output;
  EXPECT_EQ(subjectsIn(mo0), (std::vector<std::string>{"First", "Second", "Third"}));
}

// binkd writes a file that is still arriving under a temporary name beside
// the finished ones; the sweep of its inbound leaves such files alone.
TEST_F(FlowOutbound, FilesStillArrivingInTheInboundAreLeftAlone) {
  const std::string partialData = std::string("\x1a\x08half a bundle", 15);
  writeFile(system_.path("5f3a2b1c.dt"), partialData);
  writeFile(system_.path("5f3a2b1c.hr"), "0000ff9c.MO0 62980 1735084800 0\n");
  run("First");
  EXPECT_EQ(readFile(system_.path("5f3a2b1c.dt")), partialData);
  EXPECT_TRUE(exists(system_.path("5f3a2b1c.hr")));
  EXPECT_EQ(system_.log(), "");
}

// Netmail from the posting tool goes out with the next run, like the BBS's.
TEST_F(FlowOutbound, PostedNetmailGoesIntoTheNetmailPacket) {
  writeFile(system_.path("note.txt"), "Posted from the shell.\n");
  RunResult p = runProgram("vlpost", {"-n", "3:633/1", "-t", "Jane Doe", "-s", "Posted", "-p",
                                      "--crash", "note.txt"},
                           system_.path(""));
  ASSERT_EQ(p.exitCode, 0) << p.output;
  run("");
  // 3:* goes via 2:250/2; crash makes it the crash packet.
  PacketContents cut = readPacketFile(outb_ + "00fa0002.cut");
  ASSERT_EQ(cut.messages.size(), 1u);
  EXPECT_EQ(cut.messages[0].subject, "Posted");
  EXPECT_EQ(cut.messages[0].to, "Jane Doe");
  EXPECT_NE(cut.messages[0].text.find("Posted from the shell.\r"), std::string::npos);
  EXPECT_NE(cut.messages[0].text.find("\x01INTL 3:633/1 2:250/100\r"), std::string::npos);
  std::vector<StoredMessage> left = system_.stored("MAIL");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].attribute & 0x0008, 0x0008) << "marked sent";
}

TEST_F(FlowOutbound, MissingOutboundDirectoryStopsTheRunBeforeAnyMail) {
  ASSERT_EQ(::rmdir(system_.path("othernet").c_str()), 0);
  system_.packet("IN.PKT", "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [" +
                               echoJson("FIDO.TECH", "First", "Body\\n") + "]}");
  RunResult r = runProgram("vorlan", {}, system_.path(""), frontendEnvironment());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(system_.log().find("OUTBOUND directory OTHERNET/ does not exist"), std::string::npos)
      << system_.log();
  EXPECT_TRUE(exists(system_.path("IN.PKT"))) << "nothing was tossed";
}

TEST_F(FlowOutbound, NetmailIsPackedDirectlyOrByRoute) {
  const std::string mail = system_.path("MAIL/");
  writeFile(system_.path("report.txt"), "the file\n");
  writeNetmail(mail + "1.MSG", "2:250/100", "2:250/2", "Direct", "local+private");
  writeNetmail(mail + "2.MSG", "2:250/100", "3:633/1", "Routed", "local+private+killsent");
  writeNetmail(mail + "3.MSG", "2:250/100", "2:999/5", "Crash by route", "local+crash");
  writeNetmail(mail + "4.MSG", "2:250/100", "4:1/1", "Nowhere", "local");
  writeNetmail(mail + "5.MSG", "2:250/100", "2:250/2", "REPORT.TXT", "local+fileattach",
               {"--kludge", "FLAGS KFS"});
  writeNetmail(mail + "6.MSG", "2:250/1", "2:250/3", "Not ours", "0");
  writeNetmail(mail + "7.MSG", "2:250/100", "2:250/2", "Already sent", "local+sent");
  RunResult r = run("");

  PacketContents out = readPacketFile(outb_ + "00fa0002.out");
  ASSERT_EQ(out.messages.size(), 3u) << r.output;
  EXPECT_EQ(out.destNode, 2);
  EXPECT_EQ(out.messages[0].subject, "Direct");
  EXPECT_EQ(out.messages[1].subject, "Routed");
  EXPECT_EQ(out.messages[1].destNet, 633);
  EXPECT_NE(out.messages[1].text.find("\x01INTL 3:633/1 2:250/100\r"), std::string::npos);
  EXPECT_NE(out.messages[1].text.find("\x01Via 2:250/100 @"), std::string::npos);
  EXPECT_EQ(out.messages[2].subject, "report.txt") << "the bare name travels";
  EXPECT_EQ(out.messages[2].attribute & 0x0010, 0x0010);
  EXPECT_EQ(flowLines(outb_ + "00fa0002.flo"),
            std::vector<std::string>{"^" + system_.path("report.txt")});

  PacketContents cut = readPacketFile(outb_ + "00fa0003.cut");
  ASSERT_EQ(cut.messages.size(), 1u);
  EXPECT_EQ(cut.messages[0].subject, "Crash by route");

  std::vector<StoredMessage> left = system_.stored("MAIL");
  ASSERT_EQ(left.size(), 6u) << "the kill/sent message is gone";
  for (const StoredMessage& m : left) {
    SCOPED_TRACE(m.file);
    const bool packed = m.file == "1.MSG" || m.file == "3.MSG" || m.file == "5.MSG";
    if (packed || m.file == "7.MSG") {
      EXPECT_EQ(m.attribute & 0x0008, 0x0008);
    } else {
      EXPECT_EQ(m.attribute & 0x0008, 0);
    }
  }
  EXPECT_NE(system_.log().find("No route for netmail MAIL/4.MSG to 4:1/1"), std::string::npos)
      << system_.log();

  // A second run sends nothing twice.
  run("");
  EXPECT_EQ(readPacketFile(outb_ + "00fa0002.out").messages.size(), 3u);
}

}  // namespace
}  // namespace vorlan::test
