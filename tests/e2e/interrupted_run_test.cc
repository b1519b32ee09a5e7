// What a run that was stopped leaves for the next one, and that the next one
// sends it on: packets still lying in TEMPPATH (whole, or cut off inside a
// message by the stop), a bundle that got its packet but not its attach,
// and a run killed in the middle of a large toss.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dupes/dupe_database.h"
#include "e2e/toss_fixture.h"
#include "outbound/secured_point.h"
#include "support/downlink_mail.h"

namespace vorlan::test {
namespace {

const char* const kControl =
    "ZONE 2 fidonet\r\nDOMAIN fidonet 2:250/100\r\n"
    "MAILPATH MAIL/\r\nDUPPATH DUP/\r\nHOLDPATH HOLD/\r\nTEMPPATH TEMP/\r\n"
    "ARCHIVEPATH OUT/\r\nQUICKBBSPATH QBBS/\r\n"
    "PACK 2:250/2 PKZIP -A\r\nPACK 2:250/3 ARJ A\r\n";
const char* const kAreas = "1 FIDO.TECH 2:250/1 2 3 4\r\n";

std::string echo(const std::string& subject) {
  return echoJson("FIDO.TECH", subject, "Body of " + subject + "\\n",
                  "\"seen_by\": [\"2:250/1\"], \"path\": [\"2:250/1\"]");
}

std::string packetJson(const std::string& from, const std::string& to, const std::vector<std::string>& subjects) {
  std::string list;
  for (const std::string& s : subjects) list += (list.empty() ? "" : ", ") + echo(s);
  return "{\"from\": \"" + from + "\", \"to\": \"" + to +
         "\", \"date\": \"2024-06-03 08:00:00\", \"messages\": [" + list + "]}";
}

class InterruptedRun : public ::testing::Test {
 protected:
  InterruptedRun() : system_("", kAreas) {
    writeFile(system_.path("VORLAN.CTL"), kControl);
    makeDirs(system_.path("OUT"));
    makeDirs(tools_.path());
  }

  // A PATH with the archiver front-ends, after `first` when given.
  RunResult run(const std::vector<std::string>& args, const std::string& first = "") {
    const std::string frontends = std::string(VORLAN_BINARY_DIR) + "/frontends";
    const char* path = std::getenv("PATH");
    return runProgram("vorlan", args, system_.path(""),
                      {{"PATH", (first.empty() ? "" : first + ":") + frontends + ":" +
                                    (path ? path : "/usr/bin:/bin")},
                       {"COMSPEC", frontends + "/command"},
                       {"VORLAN_CLOCK", "2024-06-03 09:00:00"},
                       {"VORLAN_NO_DELAY", "1"}});
  }

  // What each downlink gets from the attaches alone: nothing may still wait
  // in TEMPPATH for yet another run.
  std::string delivery(const std::map<std::string, std::vector<std::string>>& expected) {
    DownlinkMailPlaces places{system_.path("")};
    places.tempSent = false;
    return describeDelivery(judgeDelivery(mailForDownlinks(places), expected));
  }

  TossSystem system_;
  TempDir tools_;
};

struct LeftoverCase {
  const char* name;
  size_t cutFromEnd;  // bytes the stop kept from reaching the file
  std::vector<std::string> arrives;
};

TEST_F(InterruptedRun, PacketsLeftInTempPathAreCutAfterTheirLastWholeMessageAndSent) {
  // Written as this system writes its outbound packets: from 2:250/100.
  system_.packet("TEMP/1acf0001.pkt", packetJson("2:250/100", "2:250/2", {"Left 1", "Left 2"}));
  system_.packet("TEMP/1acf0002.pkt", packetJson("2:250/100", "2:250/3", {"Left 3", "Left 4"}));
  system_.packet("TEMP/1acf0003.pkt", packetJson("2:250/100", "2:250/4", {"Left 5"}));
  // Cut inside the text of "Left 4"; 1acf0003 keeps its header only.
  std::string cut = readFile(system_.path("TEMP/1acf0002.pkt"));
  writeFile(system_.path("TEMP/1acf0002.pkt"), cut.substr(0, cut.size() - 12));
  writeFile(system_.path("TEMP/1acf0003.pkt"), readFile(system_.path("TEMP/1acf0003.pkt")).substr(0, 58));
  // Not this system's: a packet from 2:250/1 that somebody put there.
  system_.packet("TEMP/1acf0004.pkt", packetJson("2:250/1", "2:250/100", {"Not ours"}));

  system_.packet("IN1.PKT", packetJson("2:250/1", "2:250/100", {"New 1"}));
  RunResult r = run({"IN1.PKT"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(delivery({{"250/2", {"Left 1", "Left 2", "New 1"}},
                      {"250/3", {"Left 3", "New 1"}},
                      {"250/4", {"New 1"}}}),
            "")
      << r.output;
  EXPECT_EQ(listDir(system_.path("TEMP")), std::vector<std::string>{"1acf0004.pkt"}) << r.output;

  // Nothing is sent twice by the run after.
  system_.packet("IN2.PKT", packetJson("2:250/1", "2:250/100", {"New 2"}));
  r = run({"IN2.PKT"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(delivery({{"250/2", {"Left 1", "Left 2", "New 1", "New 2"}},
                      {"250/3", {"Left 3", "New 1", "New 2"}},
                      {"250/4", {"New 1", "New 2"}}}),
            "")
      << r.output;
}

TEST_F(InterruptedRun, AttachThatCannotBeWrittenLeavesNoBundleThatLooksSent) {
  // A packer that packs and then takes MAILPATH away, so the attach cannot
  // be created ("Runtime error 3"), once.
  const std::string packer = tools_.file("zipgone");
  writeFile(packer, "#!/bin/sh\npkzip \"$@\" || exit $?\n[ -f GONE ] && rm -rf MAIL GONE\nexit 0\n");
  ::chmod(packer.c_str(), 0755);
  writeFile(system_.path("VORLAN.CTL"), std::string(kControl) + "PACK 2:250/4 ZIPGONE -A\r\n");
  writeFile(system_.path("GONE"), "");

  system_.packet("IN1.PKT", packetJson("2:250/1", "2:250/100", {"First"}));
  RunResult r1 = run({"IN1.PKT"}, tools_.path());
  EXPECT_NE(r1.exitCode, 0) << r1.output;
  makeDirs(system_.path("MAIL"));

  system_.packet("IN2.PKT", packetJson("2:250/1", "2:250/100", {"Second"}));
  RunResult r2 = run({"IN2.PKT"}, tools_.path());
  ASSERT_EQ(r2.exitCode, 0) << r2.output;
  EXPECT_EQ(delivery({{"250/4", {"First", "Second"}}}), "") << r1.output << r2.output;
}

// SIGKILL at moments spread over a toss of 8,000 messages for three
// downlinks (a fifth, half and four fifths of the time a whole run takes
// here); after a run behind it, every downlink has every message.
TEST_F(InterruptedRun, KilledDuringALargeTossLosesNothing) {
  std::vector<std::string> subjects;
  for (int i = 1; i <= 8000; ++i) subjects.push_back("Many " + std::to_string(i));
  const std::string json = packetJson("2:250/1", "2:250/100", subjects);
  const std::string frontends = std::string(VORLAN_BINARY_DIR) + "/frontends";
  const char* path = std::getenv("PATH");
  const std::map<std::string, std::string> env = {{"PATH", frontends + ":" + (path ? path : "/usr/bin:/bin")},
                                                  {"COMSPEC", frontends + "/command"},
                                                  {"VORLAN_NO_DELAY", "1"}};
  double wholeMs = 0;
  for (double share : {0.0, 0.2, 0.5, 0.8}) {
    SCOPED_TRACE(share);
    TossSystem system("", kAreas);
    writeFile(system.path("VORLAN.CTL"), kControl);
    makeDirs(system.path("OUT"));
    system.packet("IN1.PKT", json);
    std::fflush(stdout);  // the child must not write this process's pending output again
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The real binary, with its output gone, under runProgram's environment.
      if (::chdir(system.path("").c_str()) != 0) ::_exit(126);
      if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      const std::string vorlan = binaryPath("vorlan");
      ::execl(vorlan.c_str(), vorlan.c_str(), "IN1.PKT", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (share > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(wholeMs * share * 1000)));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (share == 0) {
      wholeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      RunResult r = runProgram("vorlan", {}, system.path(""), env);
      ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
    }
    DownlinkMailPlaces places{system.path("")};
    places.tempSent = false;
    const auto figures = judgeDelivery(mailForDownlinks(places),
                                       {{"250/2", subjects}, {"250/3", subjects}, {"250/4", subjects}});
    size_t lost = 0, doubled = 0;
    for (const auto& [d, f] : figures) {
      lost += f.lost.size();
      doubled += f.doubled.size();
    }
    std::printf("[kill] at %.0f%% of %.0f ms (%s): lost %zu, doubled %zu of %zu forwards\n", share * 100,
                wholeMs, WIFSIGNALED(status) ? "killed" : "had ended", lost, doubled, subjects.size() * 3);
    EXPECT_EQ(lost, 0u);
  }
}

// A run killed long after its last secured point, its dupe ring saved many
// times since: the next run takes the new entries out and puts back the
// oldest ones they replaced. The run that tosses the same packet again meets
// the duplicates at its head while the ring still holds what they repeat,
// as the killed run did: without the old entries put back, they would be
// taken for new and sent a second time.
TEST_F(InterruptedRun, AfterAKillTheRingStillKnowsWhatItsSavesHadReplaced) {
  std::vector<std::string> old, repeated, fresh;
  for (int i = 1; i <= int{kDupeEntryCount} + 80; ++i) old.push_back("Old " + std::to_string(i));
  for (int i = 81; i <= 580; ++i) repeated.push_back("Old " + std::to_string(i));  // the oldest now
  for (int i = 1; i <= 6000; ++i) fresh.push_back("New " + std::to_string(i));
  system_.packet("IN1.PKT", packetJson("2:250/1", "2:250/100", old));
  RunResult r = run({"IN1.PKT"});
  ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
  const auto ringNext = [&] {
    const std::string raw = readFile(system_.path("VORLAN.DUP"));
    return raw.size() >= kDupeHeaderSize ? decodeDupeHeader(reinterpret_cast<const unsigned char*>(raw.data())).nextEntry
                                         : 0u;
  };
  const uint32_t atStart = ringNext();  // the slot of "Old 81"
  ASSERT_EQ(atStart, 81u);

  std::vector<std::string> second = repeated;
  second.insert(second.end(), fresh.begin(), fresh.end());
  system_.packet("IN2.PKT", packetJson("2:250/1", "2:250/100", second));
  const std::string frontends = std::string(VORLAN_BINARY_DIR) + "/frontends";
  const char* path = std::getenv("PATH");
  const std::string searchPath = frontends + ":" + (path ? path : "/usr/bin:/bin");
  const std::string vorlan = binaryPath("vorlan");
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(system_.path("").c_str()) != 0) ::_exit(126);
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
    ::setenv("PATH", searchPath.c_str(), 1);
    ::setenv("COMSPEC", (frontends + "/command").c_str(), 1);
    ::setenv("VORLAN_CLOCK", "2024-06-03 09:00:00", 1);
    ::setenv("VORLAN_NO_DELAY", "1", 1);
    ::execl(vorlan.c_str(), vorlan.c_str(), "IN2.PKT", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Killed once its saves have replaced well over a thousand old entries.
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (ringNext() >= atStart + 1500) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
  const uint32_t replaced = ringNext() - atStart;
  ASSERT_GT(replaced, 1000u);
  ASSERT_LT(replaced, fresh.size());

  r = run({"IN2.PKT"});
  ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
  std::vector<std::string> all = old;
  all.insert(all.end(), fresh.begin(), fresh.end());
  EXPECT_EQ(delivery({{"250/2", all}, {"250/3", all}, {"250/4", all}}).substr(0, 2000), "");
  EXPECT_EQ(ringNext(), atStart + fresh.size());
}

}  // namespace
}  // namespace vorlan::test
