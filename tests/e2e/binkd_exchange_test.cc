// Two systems, A (2:250/100) and B (2:250/200), each with a downlink of its
// own and a real binkd daemon on 127.0.0.1, exchange mail over several
// cycles: echomail posted on each BBS and netmail written on each system
// cross both ways, binkd's exec hook tosses what a session brought, and a
// rate-limited session that is still sending while vorlan runs on both sides
// loses nothing and sends nothing twice. crashmail then reads every packet
// that crossed, so the count of each message is told by an outside reader.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/flow_fixture.h"
#include "support/base_checker.h"

namespace vorlan::test {
namespace {

const char* const kBinkd = "/usr/sbin/binkd";
const char* const kCrashmail = "/usr/bin/crashmail";
const char* const kTimeout = "/usr/bin/timeout";

int freePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(s);
  return port;
}

// A program started in the background, its output in `log`; stopped by
// the destructor at the latest (and by timeout(1) in any case).
class Daemon {
 public:
  Daemon(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
         const std::string& log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      int devnull = ::open("/dev/null", O_RDONLY);
      if (devnull >= 0) ::dup2(devnull, 0);
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Daemon() { stop(); }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;
  // True when it has ended by itself.
  bool ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    return false;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

template <typename Condition>
bool waitFor(Condition condition, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

size_t lineCount(const std::string& path) {
  if (!exists(path)) return 0;
  const std::string text = readFile(path);
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Text that the archivers cannot squeeze much: a long message for a large bundle.
std::string noisyBody(unsigned seed, size_t lines) {
  std::string body;
  for (size_t l = 0; l < lines; ++l) {
    for (int i = 0; i < 70; ++i) {
      seed = seed * 1103515245u + 12345u;
      static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
      body.push_back(kChars[(seed >> 16) % (sizeof kChars - 1)]);
    }
    body += "\\n";
  }
  return body;
}

struct Side {
  const char* name;
  const char* address;
  const char* downlink;
  const char* peer;
  std::string dir;
  int port = 0;
  std::string sys(const std::string& rel) const { return dir + "/" + rel; }
};

class BinkdExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!exists(kBinkd) || !exists(kCrashmail) || !exists(kTimeout)) {
      GTEST_SKIP() << "binkd, crashmail or timeout is not installed";
    }
    a_ = {"A", "2:250/100", "2:250/101", "2:250/200", root_.file("a"), freePort()};
    b_ = {"B", "2:250/200", "2:250/201", "2:250/100", root_.file("b"), freePort()};
    ASSERT_GT(a_.port, 0);
    ASSERT_GT(b_.port, 0);
    for (Side* s : {&a_, &b_}) {
      layOut(*s, *(s == &a_ ? &b_ : &a_));
    }
    env_ = frontendEnvironment();
    env_["PATH"] = std::string(VORLAN_BINARY_DIR) + ":" + env_["PATH"];
    for (Side* s : {&a_, &b_}) {
      daemons_.push_back(std::make_unique<Daemon>(
          std::vector<std::string>{kTimeout, "300", kBinkd, "-s", s->sys("binkd-server.conf")}, env_,
          s->sys("binkd.out")));
    }
    // Both daemons listen before the first poll.
    for (Side* s : {&a_, &b_}) {
      ASSERT_TRUE(waitFor([&] { return exists(s->sys("binkd.pid")); }, 20)) << s->name;
    }
  }

  void layOut(const Side& s, const Side& peer) {
    for (const char* d : {"", "/MAIL", "/DUP", "/HOLD", "/TEMP", "/QBBS", "/in", "/outb",
                          "/crossed"}) {
      makeDirs(s.dir + d);
    }
    writeFile(s.sys("VORLAN.CTL"),
              "ZONE 2 fidonet\r\nDOMAIN fidonet " + std::string(s.address) +
                  "\r\nMAILPATH MAIL/\r\nDUPPATH DUP/\r\nHOLDPATH HOLD/\r\nTEMPPATH TEMP/\r\n"
                  "QUICKBBSPATH QBBS/\r\nFILESPATH IN/\r\n"
                  "OUTBOUND fidonet OUTB 2\r\n");
    writeFile(s.sys("AREAS.BBS"),
              "1 FIDO.TECH " + std::string(s.peer) + " " + s.downlink + "\r\n");
    // binkd's exec hook: copy what came (for crashmail, test only), then toss.
    writeFile(s.sys("after-session"),
              "#!/bin/sh\ncd \"$1\" || exit 1\nn=$(cat hook.count 2>/dev/null | wc -l)\n"
              "for f in in/*; do [ -f \"$f\" ] && cp -p \"$f\" \"crossed/$n-$(basename \"$f\")\"; done\n"
              "VORLAN_CLOCK=\"$(cat clock)\" vorlan >> hook.out 2>&1\necho done >> hook.count\n");
    ::chmod(s.sys("after-session").c_str(), 0755);
    const std::string common =
        "domain fidonet " + s.sys("outb") + " 2\n"
        "address " + s.address + "@fidonet\n"
        "sysname \"System " + s.name + "\"\nsysop \"Sysop\"\nlocation \"Test\"\n"
        "nodeinfo 115200,TCP,BINKP\n"
        "iport " + std::to_string(s.port) + "\n"
        "inbound " + s.sys("in") + "\ninbound-nonsecure " + s.sys("in") + "\n"
        "log " + s.sys("binkd.log") + "\nloglevel 5\nconlog 0\n"
        "node " + peer.address + "@fidonet 127.0.0.1:" + std::to_string(peer.port) + " secret\n"
        "exec \"" + s.sys("after-session") + " " + s.dir +
        "\" *.pkt *.su? *.mo? *.tu? *.we? *.th? *.fr? *.sa?\n";
    writeFile(s.sys("binkd.inc"), common);
    writeFile(s.sys("binkd-server.conf"),
              "include " + s.sys("binkd.inc") + "\npid-file " + s.sys("binkd.pid") + "\n");
    writeFile(s.sys("binkd-poll.conf"), "include " + s.sys("binkd.inc") + "\n");
    writeFile(s.sys("binkd-slow.conf"),
              "include " + s.sys("binkd.inc") + "\nlimit-rate all 16k *\n");
  }

  // The clock of every vorlan run of one side goes forward a minute a run,
  // so that no two runs name a packet alike.
  std::string nextClock() {
    char clock[32];
    std::snprintf(clock, sizeof clock, "2024-06-03 %02d:%02d:00", 10 + minute_ / 60, minute_ % 60);
    ++minute_;
    return clock;
  }

  RunResult cron(const Side& s) {
    std::map<std::string, std::string> env = env_;
    env["VORLAN_CLOCK"] = nextClock();
    RunResult r = runProgram("vorlan", {}, s.dir, env);
    EXPECT_EQ(r.exitCode, 0) << s.name << r.output;
    return r;
  }

  void post(const Side& s, const std::string& subject, const std::string& body = "Hello.\\n") {
    RunResult r = runProgram("/usr/bin/python3",
                             {sourcePath("tools/bbs_post.py"), s.sys("QBBS"), "--board", "1",
                              "--from", std::string("Sysop ") + s.name, "--subject", subject,
                              "--address", s.address, "--body=" + body},
                             s.dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  void netmail(const Side& s, int number, const std::string& subject) {
    writeNetmail(s.sys("MAIL/" + std::to_string(number) + ".MSG"), s.address, s.peer, subject,
                 "local+private+killsent");
  }

  // One poll of `from` to its peer; both exec hooks have run when it returns.
  void poll(const Side& from, const std::string& config = "binkd-poll.conf") {
    for (Side* s : {&a_, &b_}) writeFile(s->sys("clock"), nextClock());
    const size_t hooksA = lineCount(a_.sys("hook.count")), hooksB = lineCount(b_.sys("hook.count"));
    RunResult r = runProgram(kTimeout, {"120", kBinkd, "-p", "-P", std::string(from.peer) + "@fidonet",
                                        from.sys(config)}, from.dir, env_);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    waitForHooks(hooksA, hooksB);
  }

  // Until the exec hook has run once more on each side given a count (a
  // side that received nothing runs none).
  void waitForHooks(size_t hooksA, size_t hooksB, bool onA = true) {
    EXPECT_TRUE(waitFor([&] {
      return (!onA || lineCount(a_.sys("hook.count")) > hooksA) &&
             lineCount(b_.sys("hook.count")) > hooksB;
    }, 60)) << readFile(a_.sys("binkd.log")) << readFile(b_.sys("binkd.log"));
  }

  std::vector<std::string> boardSubjects(const Side& s) {
    BaseCheck c = checkBase(s.sys("QBBS"));
    EXPECT_TRUE(c.consistent()) << c.report();
    std::vector<std::string> subjects;
    for (const CheckedMessage& m : c.messages) {
      if (!m.deleted) subjects.push_back(m.subject);
    }
    return subjects;
  }

  std::vector<std::string> netmailSubjects(const Side& s) {
    std::vector<std::string> subjects;
    for (const std::string& name : listDir(s.sys("MAIL"))) {
      const std::string data = readFile(s.sys("MAIL/" + name));
      if (data.size() < 190) continue;
      std::string subject = data.substr(72, 72);
      subjects.push_back(subject.substr(0, subject.find('\0')));
    }
    return subjects;
  }

  // The subjects in the downlink's bundles (own node minus the downlink's
  // is -1 on both sides), still waiting in the outbound.
  std::vector<std::string> downlinkSubjects(const Side& s) {
    std::vector<std::string> subjects;
    for (const std::string& name : listDir(s.sys("outb"))) {
      if (name.size() != 12 || name.substr(0, 9) != "0000ffff." || name.substr(9, 2) != "MO") continue;
      for (const std::string& subject : subjectsOf(bundlePackets(s.sys("outb/" + name)))) {
        subjects.push_back(subject);
      }
    }
    return subjects;
  }

  // crashmail tosses every packet that crossed to `s`, the packets inside
  // the bundles unpacked first; the count of each subject it stored.
  std::map<std::string, int> crashmailCounts(const Side& s) {
    TempDir cm;
    const std::string d = cm.path();
    for (const char* sub : {"inb", "outb", "tmp", "netmail", "bad", "echo"}) makeDirs(d + "/" + sub);
    int serial = 0;
    auto take = [&](const std::string& packet) {
      char name[16];
      std::snprintf(name, sizeof name, "%08x.pkt", ++serial);
      writeFile(d + "/inb/" + name, readFile(packet));
    };
    for (const std::string& name : listDir(s.sys("crossed"))) {
      const std::string path = s.sys("crossed/" + name);
      if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") {
        take(path);
        continue;
      }
      TempDir into;
      unpackArc(path, into.path());
      for (const std::string& member : listDir(into.path())) take(into.file(member));
    }
    writeFile(d + "/prefs",
              "SYSOP \"Test Sysop\"\nLOGFILE \"" + d + "/log\"\nLOGLEVEL 6\n"
              "DUPEFILE \"" + d + "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n"
              "INBOUND \"" + d + "/inb\"\nOUTBOUND \"" + d + "/outb\"\nTEMPDIR \"" + d + "/tmp\"\n"
              "CREATEPKTDIR \"" + d + "/tmp\"\nPACKETDIR \"" + d + "/outb\"\n"
              "STATSFILE \"" + d + "/stats\"\nAKA " + s.address + ".0\nDOMAIN \"fidonet\"\n"
              "NODE " + s.peer + ".0 \"\" \"\"\n"
              "NETMAIL \"NETMAIL\" " + s.address + ".0 MSG \"" + d + "/netmail\"\n"
              "AREA \"BAD\" " + s.address + ".0 MSG \"" + d + "/bad\"\n"
              "AREA \"FIDO.TECH\" " + s.address + ".0 MSG \"" + d + "/echo\"\n"
              "EXPORT " + s.peer + ".0\n");
    RunResult r = runProgram(kCrashmail, {"SETTINGS", d + "/prefs", "TOSS"}, d);
    EXPECT_EQ(r.exitCode, 0) << r.output << (exists(d + "/log") ? readFile(d + "/log") : "");
    EXPECT_TRUE(listDir(d + "/bad").empty()) << readFile(d + "/log");
    std::map<std::string, int> counts;
    for (const char* area : {"echo", "netmail"}) {
      for (const std::string& name : listDir(d + "/" + area)) {
        const std::string data = readFile(d + "/" + area + "/" + name);
        if (data.size() < 190 || name == "1.msg") continue;  // crashmail's high-water mark
        std::string subject = data.substr(72, 72);
        ++counts[subject.substr(0, subject.find('\0'))];
      }
    }
    return counts;
  }

  TempDir root_;
  Side a_, b_;
  std::map<std::string, std::string> env_;
  std::vector<std::unique_ptr<Daemon>> daemons_;
  int minute_ = 0;
};

// How many of `subjects` carry `prefix`.
int countPrefixed(const std::vector<std::string>& subjects, const std::string& prefix) {
  int n = 0;
  for (const std::string& s : subjects) n += s.compare(0, prefix.size(), prefix) == 0;
  return n;
}

TEST_F(BinkdExchange, MailCrossesBothWaysOverCyclesAndDuringASend) {
  const int kCycles = 3;
  int mailA = 1, mailB = 1;  // next *.MSG numbers
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const auto start = std::chrono::steady_clock::now();
    const std::string n = std::to_string(cycle);
    post(a_, "A echo " + n);
    post(b_, "B echo " + n);
    netmail(a_, mailA++, "A net " + n);
    netmail(b_, mailB++, "B net " + n);
    cron(a_);
    cron(b_);
    // A calls B on odd cycles, B calls A on even ones.
    poll(cycle % 2 == 1 ? a_ : b_);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(countPrefixed(boardSubjects(b_), "A echo "), cycle);
    EXPECT_EQ(countPrefixed(boardSubjects(a_), "B echo "), cycle);
    EXPECT_EQ(countPrefixed(downlinkSubjects(b_), "A echo "), cycle);
    EXPECT_EQ(countPrefixed(downlinkSubjects(a_), "B echo "), cycle);
    EXPECT_EQ(countPrefixed(netmailSubjects(b_), "A net "), cycle);
    EXPECT_EQ(countPrefixed(netmailSubjects(a_), "B net "), cycle);
    std::cout << "cycle " << cycle << ": A base " << boardSubjects(a_).size() << ", B base "
              << boardSubjects(b_).size() << ", A netmail " << netmailSubjects(a_).size()
              << ", B netmail " << netmailSubjects(b_).size() << ", " << seconds << " s"
              << std::endl;
  }

  // A large bundle goes out at 16 kB/s; while binkd is sending it (and
  // holding both sides' busy flags), vorlan runs on both systems.
  const int kLarge = 40;
  for (int i = 1; i <= kLarge; ++i) post(a_, "A large " + std::to_string(i), noisyBody(i, 20));
  cron(a_);
  for (Side* s : {&a_, &b_}) writeFile(s->sys("clock"), nextClock());
  const size_t hooksA = lineCount(a_.sys("hook.count")), hooksB = lineCount(b_.sys("hook.count"));
  Daemon slow({kTimeout, "120", kBinkd, "-p", "-P", "2:250/200@fidonet", a_.sys("binkd-slow.conf")},
              env_, a_.sys("slow.out"));
  ASSERT_TRUE(waitFor([&] {
    for (const std::string& name : listDir(b_.sys("in"))) {
      if (name.find(".dt") != std::string::npos) return true;  // binkd's file still arriving
    }
    return false;
  }, 30)) << readFile(a_.sys("binkd.log"));
  post(a_, "A during");
  netmail(b_, mailB++, "B net during");
  RunResult duringA = cron(a_);
  RunResult duringB = cron(b_);
  EXPECT_FALSE(slow.ended()) << "the send ended before vorlan ran: the test proves nothing";
  EXPECT_NE(duringA.output.find("2:250/200@fidonet is busy"), std::string::npos) << duringA.output;
  EXPECT_NE(duringB.output.find("2:250/100@fidonet is busy"), std::string::npos) << duringB.output;
  bool partialLeft = false;
  for (const std::string& name : listDir(b_.sys("in"))) partialLeft |= name.find(".dt") != std::string::npos;
  EXPECT_TRUE(partialLeft) << "a file still arriving is left alone";
  ASSERT_TRUE(waitFor([&] { return slow.ended(); }, 100));
  // B had nothing for A it could give (A was busy on B's side too).
  waitForHooks(hooksA, hooksB, false);
  EXPECT_EQ(countPrefixed(boardSubjects(b_), "A large "), kLarge);

  // The next cycle brings what waited.
  cron(a_);
  cron(b_);
  poll(b_);
  EXPECT_EQ(countPrefixed(boardSubjects(b_), "A during"), 1);
  EXPECT_EQ(countPrefixed(netmailSubjects(a_), "B net during"), 1);
  EXPECT_TRUE(listDir(a_.sys("TEMP")).empty());
  EXPECT_TRUE(listDir(b_.sys("TEMP")).empty());

  // Every message crossed exactly once, as an outside tosser reads the packets.
  std::map<std::string, int> toB = crashmailCounts(b_), toA = crashmailCounts(a_);
  std::map<std::string, int> wantB, wantA;
  for (int c = 1; c <= kCycles; ++c) {
    wantB["A echo " + std::to_string(c)] = 1;
    wantB["A net " + std::to_string(c)] = 1;
    wantA["B echo " + std::to_string(c)] = 1;
    wantA["B net " + std::to_string(c)] = 1;
  }
  for (int i = 1; i <= kLarge; ++i) wantB["A large " + std::to_string(i)] = 1;
  wantB["A during"] = 1;
  wantA["B net during"] = 1;
  EXPECT_EQ(toB, wantB);
  EXPECT_EQ(toA, wantA);
}

}  // namespace
}  // namespace vorlan::test

namespace vorlan::test {
namespace {

// The example binkd.conf, moved to a scratch system directory, is one binkd
// accepts, and its outbound and inbound are those of the OUTBOUND and
// FILESPATH lines the example VORLAN.CTL suggests.
TEST(BinkdExample, ConfigurationIsAcceptedByBinkd) {
  if (!exists(kBinkd)) GTEST_SKIP() << "binkd is not installed";
  TempDir sys;
  for (const char* d : {"/outb", "/in/unsecure"}) makeDirs(sys.path() + d);
  std::string conf = readFile(sourcePath("examples/binkd.conf"));
  for (size_t at = conf.find("/srv/fido"); at != std::string::npos; at = conf.find("/srv/fido", at)) {
    conf.replace(at, 9, sys.path());
    at += sys.path().size();
  }
  writeFile(sys.file("binkd.conf"), conf);
  RunResult r = runProgram(kBinkd, {"-d", sys.file("binkd.conf")}, sys.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(conf.find("domain fidonet " + sys.path() + "/outb 2\n"), std::string::npos);
  EXPECT_NE(readFile(sourcePath("examples/VORLAN.CTL")).find(";OUTBOUND fidonet /srv/fido/outb 2\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vorlan::test
