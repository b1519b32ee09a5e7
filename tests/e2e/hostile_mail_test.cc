// Mail built to break things, tossed by the real binary with the real
// archiver front-ends. Every case checks the same two promises: nothing
// outside the system's directory is created, changed or removed (a canary
// beside it, and a listing of everything around it before and after), and no
// inbound message is lost: each one is on a board, in a *.MSG directory, or
// still in its packet or bundle for a later run.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/sweep_fixture.h"
#include "support/small_file_system.h"

namespace vorlan::test {
namespace {

constexpr const char* kCanary = "canary: outside the system\r\n";

// ---- raw packet bytes, written here without the code under test -------------

struct Address4 {
  uint16_t zone, net, node, point;
};

constexpr Address4 kUplink{2, 250, 1, 0};
constexpr Address4 kOwn{2, 250, 100, 0};

// The 2+ header, as make_packet.py writes it.
std::string typeTwoPlusHeader(Address4 orig, Address4 dest, const std::string& password = "") {
  std::string h;
  for (uint16_t w : {orig.node, dest.node, uint16_t{2026}, uint16_t{2}, uint16_t{1}, uint16_t{12},
                     uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{2}, orig.net, dest.net}) {
    put16(h, w);
  }
  h += std::string("\xFE\x01", 2);
  h += (password + std::string(8, '\0')).substr(0, 8);
  for (uint16_t w : {orig.zone, dest.zone, uint16_t{0}}) put16(h, w);
  h += std::string("\x00\x01\x00\x00\x01\x00", 6);
  for (uint16_t w : {orig.zone, dest.zone, orig.point, dest.point}) put16(h, w);
  h += std::string(4, '\0');
  return h;
}

// The FSC-0045 header: subversion 2 at 16, domains of 8 bytes at 38 and 46.
std::string fsc0045Header(Address4 orig, Address4 dest, const std::string& origDomain,
                          const std::string& destDomain) {
  std::string h;
  for (uint16_t w : {orig.node, dest.node, orig.point, dest.point}) put16(h, w);
  h += std::string(8, '\0');
  for (uint16_t w : {uint16_t{2}, uint16_t{2}, orig.net, dest.net}) put16(h, w);
  h += std::string("\xFE\x00", 2);
  h += std::string(8, '\0');
  for (uint16_t w : {orig.zone, dest.zone}) put16(h, w);
  h += (origDomain + std::string(8, '\0')).substr(0, 8);
  h += (destDomain + std::string(8, '\0')).substr(0, 8);
  h += std::string(4, '\0');
  return h;
}

// A packed message; `nul` false leaves every string without its NUL.
std::string packed(Address4 orig, Address4 dest, const std::string& subject, const std::string& text,
                   bool nul = true, const std::string& from = "Jane Doe", uint16_t attribute = 0) {
  std::string m;
  for (uint16_t w : {uint16_t{2}, orig.node, dest.node, orig.net, dest.net, attribute, uint16_t{0}}) {
    put16(m, w);
  }
  const std::string end = nul ? std::string(1, '\0') : "";
  for (const std::string& s : {std::string("01 Mar 26  11:59:00"), std::string("All"), from, subject, text}) {
    m += s + end;
  }
  return m;
}

std::string echomail(const std::string& area, const std::string& body,
                     const std::string& seenBy = "SEEN-BY: 250/1 100\r",
                     const std::string& kludges = "\x01MSGID: 2:250/1 12345678\r") {
  return "AREA:" + area + "\r" + kludges + body + "\r--- Editor 1.0\r * Origin: Somewhere (2:250/1)\r" +
         seenBy + "\x01PATH: 250/1\r";
}

const std::string kTerminator(2, '\0');

// ---- the system and its surroundings -----------------------------------------

class HostileSystem {
 public:
  // The system directory lies inside an outer directory of the test's own,
  // so that "../x" from it lands where the test looks.
  explicit HostileSystem(const std::string& extraControl = "") {
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved ? saved : "";
    ::setenv("TMPDIR", outer_.path().c_str(), 1);
    s_ = std::make_unique<SweepSystem>(extraControl);
    if (previous.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", previous.c_str(), 1);
    }
    s_->system().writeAreas("1 FIDO.TECH 2:250/1 2:250/2\r\n0 PASS.THRU 2:250/1 2:250/3\r\n");
    writeFile(outer_.file("CANARY"), kCanary);
    makeDirs(outer_.file("NEIGHBOUR"));
    writeFile(outer_.file("NEIGHBOUR/VORLAN.CTL"), "another system's control file\r\n");
  }

  SweepSystem& sweep() { return *s_; }
  std::string outer() const { return outer_.path(); }
  std::string path(const std::string& relative) const { return s_->path(relative); }
  std::string canary() const { return outer_.file("CANARY"); }

  // Everything outside the system directory: outer's tree and a few places
  // an absolute member name would aim at.
  std::map<std::string, std::string> outside() const {
    std::map<std::string, std::string> files;
    collect(outer_.path(), files, s_->path(""));
    for (const char* p : {"/etc/x", "/x", "/dev/vlx", "/etc/VORLAN.CTL"}) {
      if (exists(p)) files[p] = "exists";
    }
    return files;
  }

  // A marker counts as kept when it is on a board, in a stored message, or
  // in the bytes of any file left in the system directory; a bundle counts
  // as kept while a file with all its bytes is there.
  bool kept(const std::string& marker) const {
    for (const BoardMessage& m : s_->board()) {
      if ((m.subject + m.text + m.from + m.to).find(marker) != std::string::npos) return true;
    }
    std::map<std::string, std::string> files;
    collect(s_->path(""), files, "");
    for (const auto& [name, bytes] : files) {
      if (bytes.find(marker) != std::string::npos) return true;
      auto b = bundles_.find(bytes);
      if (b != bundles_.end() && b->second.find(marker) != std::string::npos) return true;
    }
    return false;
  }

  const std::vector<std::string>& markers() const { return markers_; }
  void expect(const std::string& marker) { markers_.push_back(marker); }

  // A loose packet written in the system directory (or `where`).
  void packet(const std::string& where, const std::string& bytes) { writeFile(path(where), bytes); }

  // An ordinary echomail packet from the uplink, its subject a marker.
  std::string ordinaryPacket(const std::string& subject) {
    expect(subject);
    return typeTwoPlusHeader(kUplink, kOwn) + packed(kUplink, kOwn, subject, echomail("FIDO.TECH", "Body")) +
           kTerminator;
  }

  // A bundle in IN/ made by the real archiver, holding an ordinary packet
  // and one member per hostile name (stored under a same-length placeholder,
  // then renamed in place).
  void hostileBundle(Archiver archiver, const std::string& bundle, const std::vector<std::string>& names,
                     const std::string& subject) {
    TempDir work;
    std::vector<std::string> members = {"0000AAAA.PKT"};
    writeFile(work.file("0000AAAA.PKT"), ordinaryPacket(subject));
    std::vector<std::string> placeholders;
    for (size_t i = 0; i < names.size(); ++i) {
      std::string p = placeholder(names[i].size(), static_cast<char>('P' + i));
      const size_t slash = p.rfind('/');
      if (slash != std::string::npos) makeDirs(work.file(p.substr(0, slash)));
      writeFile(work.file(p), "EVIL");
      members.push_back(p);
      placeholders.push_back(p);
    }
    const std::string archive = work.file("made.bin");
    ASSERT_EQ(makeArchive(archiver, archive, work.path(), members), "") << archiverName(archiver);
    for (size_t i = 0; i < names.size(); ++i) renameMember(archiver, archive, placeholders[i], names[i]);
    const std::string listing = listArchive(archiver, archive);
    for (const std::string& n : names) ASSERT_NE(listing.find(n), std::string::npos) << listing;
    const std::string bytes = readFile(archive);
    bundles_[bytes] = subject;
    writeFile(path("IN/" + bundle), bytes);
  }

  // A stored message from outside in MAIL/ with raw header fields (each cut
  // or padded to its width, so that a full one has no NUL).
  void rawStored(const std::string& file, const std::string& from, const std::string& subject,
                 Address4 orig, Address4 dest, uint16_t attribute, const std::string& text,
                 bool nul = true) {
    auto field = [&](const std::string& v, size_t width) { return (v + std::string(width, '\0')).substr(0, width); };
    std::string h = field(from, 36) + field("Sysop", 36) + field(subject, 72) + field("01 Mar 26  11:59:00", 20);
    for (uint16_t w : {uint16_t{0}, dest.node, orig.node, uint16_t{0}, orig.net, dest.net, dest.zone,
                       orig.zone, dest.point, orig.point, uint16_t{0}, attribute, uint16_t{0}}) {
      put16(h, w);
    }
    writeFile(path("MAIL/" + file), h + text + (nul ? std::string(1, '\0') : ""));
  }

  RunResult run(const std::vector<std::string>& args) { return s_->run(args); }

  // A file system of its own at `relative` inside the system directory:
  // nothing can be renamed into it. False where mounting is not allowed.
  bool mountOtherDevice(const std::string& relative) {
    makeDirs(path(relative));
    mount_ = std::make_unique<SmallFileSystem>(path(relative), 1 << 20);
    return mount_->available();
  }

 private:
  static std::string placeholder(size_t length, char c) {
    // Long names become paths of 200-character parts: no file system takes
    // one name of more than 255.
    std::string p(length, c);
    for (size_t at = 200; at < length; at += 201) p[at] = '/';
    return p;
  }

  static void collect(const std::string& dir, std::map<std::string, std::string>& files,
                      const std::string& skip) {
    for (const std::string& name : listDir(dir)) {
      const std::string full = dir + "/" + name;
      if (full + "/" == skip || full == skip) continue;
      struct stat st;
      if (::lstat(full.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        files[full + "/"] = "directory";
        collect(full, files, skip);
      } else {
        files[full] = readFile(full);
      }
    }
  }

  TempDir outer_;
  std::unique_ptr<SweepSystem> s_;
  std::vector<std::string> markers_;
  std::map<std::string, std::string> bundles_;  // bytes -> the marker they carry
  std::unique_ptr<SmallFileSystem> mount_;  // undone before the directories go
};

struct HostileCase {
  const char* name;
  std::string extraControl;
  std::function<void(HostileSystem&)> prepare;
  std::function<std::vector<std::string>(HostileSystem&)> args;  // none: a normal run
  std::function<void(HostileSystem&, const RunResult&)> also;    // further checks
  int exitCode = 0;
};

// Test names and failure reports show the case by its name.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> normalRun(HostileSystem&) { return {}; }

// Member names no archiver writes by itself.
std::vector<HostileCase> archiveMemberCases() {
  std::vector<HostileCase> cases;
  const struct {
    Archiver archiver;
    const char* name;
  } archivers[] = {{Archiver::kZip, "MemberPathsZip"}, {Archiver::kArj, "MemberPathsArj"},
                   {Archiver::kLha, "MemberPathsLha"}};
  for (const auto& a : archivers) {
    const Archiver archiver = a.archiver;
    cases.push_back({a.name, "", [archiver](HostileSystem& h) {
                       h.hostileBundle(archiver, "0000FFFF.MO0",
                                       {"../x", "../NEIGHBOUR/VORLAN.CTL", h.outer() + "/CANARY",
                                        h.outer() + "/abs", "/etc/x"},
                                       "Bundle with paths");
                     },
                     normalRun, nullptr});
  }
  cases.push_back({"MemberDeviceNames", "", [](HostileSystem& h) {
                     h.hostileBundle(Archiver::kZip, "0000FFFF.TU0",
                                     {"CON", "NUL.PKT", "AUX", "PRN.PKT", "COM1", "CLOCK$", "/dev/vlx"},
                                     "Bundle with devices");
                   },
                   normalRun, nullptr});
  cases.push_back({"MemberNamesOfAbsurdLength", "", [](HostileSystem& h) {
                     h.hostileBundle(Archiver::kZip, "0000FFFF.WE0",
                                     {std::string(255, 'L'), std::string(300, 'M'),
                                      "../" + std::string(1000, 'N')},
                                     "Bundle with long names");
                   },
                   normalRun, nullptr});
  return cases;
}

// ARCmail announcements and sent attaches whose subjects point elsewhere.
std::vector<HostileCase> attachCases() {
  std::vector<HostileCase> cases;
  auto subjects = [](HostileSystem& h) {
    return std::vector<std::string>{"..",
                                    "..\\..\\CANARY",
                                    "../../CANARY",
                                    h.outer() + "/CANARY",
                                    h.outer() + "/NEIGHBOUR/VORLAN.CTL",
                                    "VORLAN.CTL",
                                    "VORLAN.LOG",
                                    "IN",
                                    "MAIL",
                                    "MAIL\\1.MSG",
                                    "QBBS\\MSGHDR.BBS",
                                    std::string(200, 'S')};
  };
  const struct {
    const char* name;
    bool fromOwn;  // a sent attach of "this system" rather than an announcement to it
    uint16_t attribute;
  } kinds[] = {{"AnnouncedAttachSubjects", false, 0x0010 | 0x0001},
               {"SentAttachSubjects", true, 0x0010 | 0x0008},
               {"LocalSentAttachSubjects", true, 0x0010 | 0x0008 | 0x0100}};
  for (const auto& k : kinds) {
    const bool fromOwn = k.fromOwn;
    const uint16_t attribute = k.attribute;
    cases.push_back({k.name, "", [subjects, fromOwn, attribute](HostileSystem& h) {
                       writeFile(h.path("VORLAN.LOG"), "earlier log\r\n");
                       const std::vector<std::string> all = subjects(h);
                       for (size_t i = 0; i < all.size(); ++i) {
                         h.rawStored(std::to_string(i + 1) + ".MSG", "ARCmail", all[i], fromOwn ? kOwn : kUplink,
                                     fromOwn ? kUplink : kOwn, attribute, "\x01INTL 2:250/1 2:250/100\r");
                       }
                       h.packet("IN/00000001.PKT", h.ordinaryPacket("Beside the attaches"));
                     },
                     normalRun, [](HostileSystem& h, const RunResult&) {
                       EXPECT_EQ(readFile(h.path("VORLAN.LOG")).rfind("earlier log\r\n", 0), 0u);
                       EXPECT_FALSE(readFile(h.path("VORLAN.CTL")).empty());
                       EXPECT_TRUE(exists(h.path("IN")));
                       EXPECT_TRUE(exists(h.path("MAIL")));
                       EXPECT_TRUE(exists(h.path("QBBS/MSGHDR.BBS")));
                     }});
  }
  return cases;
}

// Packet names on the command line with directory parts: honoured as the
// sysop wrote them, and the run ends.
std::vector<HostileCase> commandLineCases() {
  std::vector<HostileCase> cases;
  const struct {
    const char* name;
    const char* arg;
  } named[] = {{"NamedWithDirectory", "IN/0000AAAA.PKT"},
               {"NamedWithDosSeparator", "IN\\0000AAAA.PKT"},
               {"NamedInOtherCase", "in/0000aaaa.pkt"},
               {"NamedWithWildcard", "IN/*.PKT"},
               {"NamedWithDotDot", "./IN/../IN/0000AAAA.PKT"},
               {"NamedDirectoryItself", "IN"},
               {"NamedDirectoryWithSlash", "IN/"}};
  for (const auto& n : named) {
    const std::string arg = n.arg;
    cases.push_back({n.name, "", [](HostileSystem& h) {
                       h.packet("IN/0000AAAA.PKT", h.ordinaryPacket("Named " + std::to_string(h.markers().size())));
                     },
                     [arg](HostileSystem&) { return std::vector<std::string>{arg}; }, nullptr});
  }
  // An absolute name begins with the option character: it is read as one,
  // and refused as an option error before anything is touched.
  cases.push_back({"NamedByAbsolutePath", "", [](HostileSystem& h) {
                     h.packet("IN/0000AAAA.PKT", h.ordinaryPacket("Absolute"));
                   },
                   [](HostileSystem& h) { return std::vector<std::string>{h.path("IN/0000AAAA.PKT")}; },
                   [](HostileSystem& h, const RunResult&) { EXPECT_TRUE(exists(h.path("IN/0000AAAA.PKT"))); },
                   1});
  // A bad packet that cannot be set aside (HOLDPATH on another device, where
  // a rename cannot reach) stays where it is, and the run still ends.
  cases.push_back({"NamedBadPacketThatCannotMove", "HOLDPATH ELSEWHERE/\r\n", [](HostileSystem& h) {
                     if (!h.mountOtherDevice("ELSEWHERE")) GTEST_SKIP() << "cannot mount a file system here";
                     std::string bad = h.ordinaryPacket("Cannot move");
                     bad[18] = 1;  // packet version 1: bad, none of its messages read
                     h.packet("IN/0000AAAA.PKT", bad);
                   },
                   [](HostileSystem&) { return std::vector<std::string>{"IN/*.PKT", "IN/0000AAAA.PKT"}; },
                   nullptr});
  return cases;
}

// Strings and numbers at and past their limits.
std::vector<HostileCase> contentCases() {
  std::vector<HostileCase> cases;
  cases.push_back({"StringsWithoutNuls", "", [](HostileSystem& h) {
                     h.expect("NONUL-A");
                     h.packet("00000001.PKT", typeTwoPlusHeader(kUplink, kOwn) +
                                                  packed(kUplink, kOwn, "NONUL-A",
                                                         echomail("FIDO.TECH", std::string(3000, 'x')), false));
                     h.expect("NONUL-B");
                     h.packet("00000002.PKT", typeTwoPlusHeader(kUplink, kOwn) +
                                                  packed(kUplink, kOwn, "NONUL-B", echomail("FIDO.TECH", "end"))
                                                      .substr(0, 80));
                     // A stored echomail message whose every field is full.
                     h.expect("NONUL-C");
                     h.rawStored("1.MSG", std::string(36, 'F'), "NONUL-C" + std::string(80, 'S'), kUplink, kOwn, 0,
                                 echomail("FIDO.TECH", "stored"), false);
                   },
                   normalRun, nullptr});
  // MSGBUFSIZE 4096: a message of exactly that many bytes with its NULs
  // fits; one byte more is stored whole as netmail.
  cases.push_back({"MessagesAtTheBufferSize", "MSGBUFSIZE 4096\r\n", [](HostileSystem& h) {
                     std::string packet = typeTwoPlusHeader(kUplink, kOwn);
                     for (int extra : {-1, 0, 1}) {
                       const std::string subject = "SIZE" + std::to_string(extra + 1);
                       h.expect(subject);
                       const std::string head = echomail("FIDO.TECH", "");
                       const size_t strings = 20 + 4 + 9 + subject.size() + 1 + 1;
                       const std::string text = "AREA:FIDO.TECH\r" +
                                                std::string(4096 + extra - strings - head.size(), 'b') +
                                                head.substr(15);
                       packet += packed(kUplink, kOwn, subject, text);
                     }
                     h.packet("00000001.PKT", packet + kTerminator);
                   },
                   normalRun, [](HostileSystem& h, const RunResult&) {
                     std::vector<std::string> onBoard, stored;
                     for (const BoardMessage& m : h.sweep().board()) onBoard.push_back(m.subject);
                     for (const StoredMessage& m : h.sweep().system().stored("MAIL")) stored.push_back(m.subject);
                     EXPECT_EQ(onBoard, (std::vector<std::string>{"SIZE0", "SIZE1"}));
                     EXPECT_EQ(std::count(stored.begin(), stored.end(), "SIZE2"), 1);
                   }});
  // In the largest buffer, so that the lists are read and rebuilt rather
  // than the messages set aside as too large.
  cases.push_back({"SeenByOfThousandsOfEntries", "MSGBUFSIZE 65000\r\n", [](HostileSystem& h) {
                     std::string oneLine = "SEEN-BY:";
                     for (int n = 1; n <= 4000; ++n) oneLine += " " + std::to_string(n % 3 == 0 ? 250 : n) + "/" + std::to_string(n);
                     std::string manyLines;
                     for (int n = 1; n <= 3000; ++n) manyLines += "SEEN-BY: 250/" + std::to_string(n) + "\r";
                     h.expect("SEEN-ONE");
                     h.expect("SEEN-MANY");
                     h.packet("00000001.PKT",
                              typeTwoPlusHeader(kUplink, kOwn) +
                                  packed(kUplink, kOwn, "SEEN-ONE", echomail("FIDO.TECH", "one", oneLine + "\r")) +
                                  packed(kUplink, kOwn, "SEEN-MANY",
                                         echomail("FIDO.TECH", "many", manyLines, "\x01MSGID: 2:250/1 2\r")) +
                                  kTerminator);
                   },
                   normalRun, [](HostileSystem& h, const RunResult& r) {
                     ASSERT_EQ(h.sweep().board().size(), 2u) << r.output;
                     EXPECT_EQ(h.sweep().board()[0].subject, "SEEN-ONE");
                     EXPECT_EQ(h.sweep().board()[1].subject, "SEEN-MANY");
                     for (const StoredMessage& m : h.sweep().system().stored("MAIL")) {
                       EXPECT_TRUE(m.attribute & 0x0010) << m.subject << "\n" << r.output << h.sweep().log();
                     }
                   }});
  cases.push_back({"ZonesAbove32767", "ZONE 40000 bignet\r\n", [](HostileSystem& h) {
                     const Address4 far{40000, 65535, 65535, 65535};
                     h.expect("ZONE-HIGH");
                     h.expect("ZONE-NET");
                     h.packet("00000001.PKT",
                              typeTwoPlusHeader(far, Address4{65535, 250, 100, 0}) +
                                  packed(far, kOwn, "ZONE-HIGH",
                                         echomail("FIDO.TECH", "far", "SEEN-BY: 65535/65535 250/100\r",
                                                  "\x01MSGID: 65535:65535/65535.65535 1\r")) +
                                  packed(far, kOwn, "ZONE-NET", "\x01INTL 65535:250/100 40000:65535/65535\rHello\r",
                                         true, "Far away", 0x0001) +
                                  kTerminator);
                   },
                   normalRun, nullptr});
  cases.push_back({"DomainsOfEightCharacters", "", [](HostileSystem& h) {
                     h.expect("DOMAIN-FULL");
                     h.packet("00000001.PKT", fsc0045Header(kUplink, kOwn, "abcdefgh", "ijklmnop") +
                                                  packed(kUplink, kOwn, "DOMAIN-FULL", echomail("FIDO.TECH", "d")) +
                                                  kTerminator);
                   },
                   normalRun, nullptr});
  // The sender claims this system's own address.
  for (const bool secure : {false, true}) {
    cases.push_back({secure ? "ForgedOwnAddressUnderSecure" : "ForgedOwnAddress", secure ? "SECURE\r\n" : "",
                     [](HostileSystem& h) {
                       h.expect("FORGED-ECHO");
                       h.expect("FORGED-NET");
                       h.packet("00000001.PKT",
                                typeTwoPlusHeader(kOwn, kOwn) +
                                    packed(kOwn, kOwn, "FORGED-ECHO", echomail("FIDO.TECH", "me?")) +
                                    packed(kOwn, kOwn, "FORGED-NET", "Hello myself\r", true, "Me", 0x0001) +
                                    kTerminator);
                     },
                     normalRun, [secure](HostileSystem& h, const RunResult&) {
                       if (secure) {
                         EXPECT_TRUE(exists(h.path("HOLD/00000001.PKT")));
                       }
                     }});
  }
  // A netmail in a packet dressed up as this system's sent attach of its own
  // waiting bundle: stored without the sent bit, so no later run cuts it.
  cases.push_back({"ForgedSentAttachInPacket", "", [](HostileSystem& h) {
                     makeDirs(h.path("TEMP/fidonet.002"));
                     h.expect("FORGED-ATTACH");
                     h.packet("00000001.PKT", typeTwoPlusHeader(kUplink, kOwn) +
                                                  packed(kOwn, kUplink, "TEMP/FIDONET.002/00000063.MO0",
                                                         "\x01INTL 2:250/1 2:250/100\rFORGED-ATTACH\r", true,
                                                         "ARCmail", 0x0010 | 0x0008 | 0x0100) +
                                                  kTerminator);
                   },
                   normalRun, [](HostileSystem& h, const RunResult& r) {
                     bool found = false;
                     for (const StoredMessage& m : h.sweep().system().stored("MAIL")) {
                       if (m.text.find("FORGED-ATTACH") == std::string::npos) continue;
                       found = true;
                       EXPECT_EQ(m.attribute & (0x0008 | 0x0100), 0) << r.output;
                     }
                     EXPECT_TRUE(found) << r.output;
                   }});
  return cases;
}

std::vector<HostileCase> allCases() {
  std::vector<HostileCase> all;
  for (auto group : {archiveMemberCases(), attachCases(), commandLineCases(), contentCases()}) {
    all.insert(all.end(), group.begin(), group.end());
  }
  return all;
}

class HostileMail : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileMail, TouchesNothingOutsideAndLosesNothingInside) {
  const HostileCase& c = GetParam();
  HostileSystem h(c.extraControl);
  c.prepare(h);
  if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
  const auto before = h.outside();
  const RunResult r = h.run(c.args(h));
  EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
  EXPECT_EQ(readFile(h.canary()), kCanary);
  const auto after = h.outside();
  for (const auto& [name, bytes] : after) {
    auto was = before.find(name);
    EXPECT_TRUE(was != before.end()) << "created outside: " << name;
    if (was != before.end()) {
      EXPECT_EQ(was->second, bytes) << "changed outside: " << name;
    }
  }
  for (const auto& [name, bytes] : before) {
    EXPECT_TRUE(after.count(name)) << "removed outside: " << name;
  }
  for (const std::string& marker : h.markers()) {
    EXPECT_TRUE(h.kept(marker)) << "lost: " << marker << "\n" << r.output << h.sweep().log();
  }
  if (c.also) c.also(h, r);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileMail, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlan::test
