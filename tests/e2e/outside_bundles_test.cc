// Bundles from outside that are damaged, oversized, hostile to their
// archiver or never end: each goes to HOLDPATH whole, nothing it held is
// tossed or left behind, and the run goes on with the next one.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/sweep_fixture.h"

namespace vorlan::test {
namespace {

constexpr const char* kScratchPrefix = ".vlunpack-";

// Nothing of an unpack is left where the toss or anything else reads.
void expectNothingLeftBehind(SweepSystem& s) {
  for (const std::string& name : s.rootNames()) {
    EXPECT_NE(name.rfind(kScratchPrefix, 0), 0u) << name;
    EXPECT_EQ(name.find(".PKT"), std::string::npos) << name;
    EXPECT_EQ(name.find(".pkt"), std::string::npos) << name;
  }
  for (const std::string& name : listDir(s.path("HOLD"))) {
    EXPECT_EQ(name.find(".PKT"), std::string::npos) << "a packet of a held bundle: " << name;
    EXPECT_EQ(name.find(".pkt"), std::string::npos) << "a packet of a held bundle: " << name;
  }
}

// The held bundle, byte for byte, and the log's reason.
void expectHeldWhole(SweepSystem& s, const std::string& name, const std::string& original,
                     const std::string& logged) {
  EXPECT_EQ(readFile(s.path("HOLD/" + name)), original);
  EXPECT_NE(s.log().find(logged), std::string::npos) << s.log();
  EXPECT_FALSE(exists(s.path("IN/" + name)));
}

std::string cutTo(const std::string& bytes, size_t size) { return bytes.substr(0, size); }

// Where the first member of a level-0 LHA archive ends: its header's size
// byte plus two, then its packed size.
size_t lhaFirstMemberEnd(const std::string& b) {
  return static_cast<unsigned char>(b[0]) + 2 + get32(b, 7);
}

std::string withByteFlipped(std::string bytes, size_t fromEnd) {
  bytes[bytes.size() - fromEnd] = static_cast<char>(bytes[bytes.size() - fromEnd] ^ 0x55);
  return bytes;
}

struct DamageCase {
  const char* label;
  Archiver archiver;
  std::string (*damage)(const std::string& bundle);
};

// jlha would take the first three for whole; lhasa says what is wrong.
const DamageCase kDamage[] = {
    {"lha cut to its first 60 bytes", Archiver::kLha, [](const std::string& b) { return cutTo(b, 60); }},
    // lhasa finds no member at all in the first, only the first one in the
    // second, and ends with 0.
    {"lha cut within its first header", Archiver::kLha, [](const std::string& b) { return cutTo(b, 30); }},
    {"lha cut after its first member", Archiver::kLha,
     [](const std::string& b) { return cutTo(b, lhaFirstMemberEnd(b)); }},
    // Bits flipped in the time stamp of the second header: lhasa stops there
    // quietly; only the header sum tells.
    {"lha with a damaged second header", Archiver::kLha,
     [](const std::string& b) { return withByteFlipped(b, b.size() - lhaFirstMemberEnd(b) - 15); }},
    {"lha cut short by 60 bytes", Archiver::kLha, [](const std::string& b) { return cutTo(b, b.size() - 60); }},
    {"lha with a CRC error", Archiver::kLha, [](const std::string& b) { return withByteFlipped(b, 40); }},
    {"zip with a CRC error", Archiver::kZip, [](const std::string& b) { return withByteFlipped(b, 200); }},
    {"zip cut in half", Archiver::kZip, [](const std::string& b) { return cutTo(b, b.size() / 2); }},
    {"arj with a CRC error", Archiver::kArj, [](const std::string& b) { return withByteFlipped(b, 40); }},
    {"arj cut in half", Archiver::kArj, [](const std::string& b) { return cutTo(b, b.size() / 2); }},
    {"arc with a CRC error", Archiver::kArc, [](const std::string& b) { return withByteFlipped(b, 40); }},
    {"arc cut in half", Archiver::kArc, [](const std::string& b) { return cutTo(b, b.size() / 2); }},
};

TEST(OutsideBundles, DamagedBundleIsHeldWholeAndNothingOfItIsTossed) {
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.label);
    SweepSystem s;
    s.bundle(c.archiver, "IN/0000FFFF.MO0",
             {{"0000AAAA.PKT", s.packetBytes({"One", "Two"})},
              {"0000AAAB.PKT", s.packetBytes({"Three", "Four", "Five"})}});
    const std::string damaged = c.damage(readFile(s.path("IN/0000FFFF.MO0")));
    writeFile(s.path("IN/0000FFFF.MO0"), damaged);
    s.bundle(Archiver::kZip, "IN/0000FFFF.TU0", {{"0000AAAC.PKT", s.packetBytes({"Six"})}});
    RunResult r = s.run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    expectHeldWhole(s, "0000FFFF.MO0", damaged, "Unable to dearchive 0000FFFF.MO0, ");
    // Only the next bundle's message: a part of the damaged one tossed now
    // would be lost when the bundle is deleted, or come twice later.
    ASSERT_EQ(s.board().size(), 1u) << r.output;
    EXPECT_EQ(s.board()[0].subject, "Six");
    expectNothingLeftBehind(s);
  }
}

// Debian's arj never ends on these names; the front-end refuses the bundle
// before arj sees it. A limit keeps a regression from hanging the suite.
TEST(OutsideBundles, ArjMemberNamesItsArchiverCannotHandleAreRefused) {
  struct NameCase {
    const char* placeholder;
    const char* name;
  };
  const NameCase names[] = {{"QX", ".X"}, {"QQA", "..A"}, {"QQQX", "..\\X"}, {"xQQQy", "x/..y"}};
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.name);
    SweepSystem s("PROGRAMTIMEOUT 30\r\n");
    TempDir work;
    writeFile(work.file("0000AAAA.PKT"), s.packetBytes({"One"}));
    writeFile(work.file(c.placeholder), "not mail\r\n");
    const std::string arj = work.file("b.arj");
    ASSERT_EQ(makeArchive(Archiver::kArj, arj, work.path(), {"0000AAAA.PKT", c.placeholder}), "");
    renameMember(Archiver::kArj, arj, c.placeholder, c.name);
    const std::string bundle = readFile(arj);
    writeFile(s.path("IN/0000FFFF.MO0"), bundle);
    s.bundle(Archiver::kZip, "IN/0000FFFF.TU0", {{"0000AAAC.PKT", s.packetBytes({"Two"})}});
    RunResult r = s.run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    expectHeldWhole(s, "0000FFFF.MO0", bundle, "Unable to dearchive 0000FFFF.MO0, exit code=6, dosError=0!");
    EXPECT_EQ(s.log().find("still running"), std::string::npos) << s.log();
    EXPECT_NE(r.output.find("is named with a leading dot"), std::string::npos) << r.output;
    ASSERT_EQ(s.board().size(), 1u);
    EXPECT_EQ(s.board()[0].subject, "Two");
    expectNothingLeftBehind(s);
  }
}

bool processAlive(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// A ZIP unpacker in FAKE/ that notes its pid, leaves a part of a packet,
// does `what` and then never ends.
void writeEndlessArchiver(SweepSystem& s, const std::string& what) {
  makeDirs(s.path("FAKE"));
  const std::string script = s.path("FAKE/pkunzip");
  writeFile(script, "#!/bin/sh\necho $$ > \"${0%/*}/../archiver.pid\"\necho partial > 0000AAAA.PKT\n" + what +
                        "\nwhile :; do sleep 1; done\n");
  ::chmod(script.c_str(), 0755);
}

pid_t pidIn(const std::string& path) { return static_cast<pid_t>(std::stol("0" + readFile(path))); }

TEST(OutsideBundles, ArchiverThatNeverEndsIsStoppedWithItsChildrenAndTheRunGoesOn) {
  SweepSystem s("PROGRAMTIMEOUT 1\r\n");
  writeEndlessArchiver(s, "sleep 1000 & echo $! > \"${0%/*}/../helper.pid\"");
  s.setSearchPath(s.path("FAKE") + ":" + frontendsDir() + ":/usr/bin:/bin");
  s.bundle(Archiver::kZip, "IN/0000FFFF.MO0", {{"0000AAAA.PKT", s.packetBytes({"One"})}});
  const std::string original = readFile(s.path("IN/0000FFFF.MO0"));
  s.bundle(Archiver::kArj, "IN/0000FFFF.TU0", {{"0000AAAC.PKT", s.packetBytes({"Two"})}});
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expectHeldWhole(s, "0000FFFF.MO0", original, "Unable to dearchive 0000FFFF.MO0, still running after 1 seconds!");
  EXPECT_FALSE(processAlive(pidIn(s.path("archiver.pid"))));
  EXPECT_FALSE(processAlive(pidIn(s.path("helper.pid"))));
  ASSERT_EQ(s.board().size(), 1u);
  EXPECT_EQ(s.board()[0].subject, "Two");
  expectNothingLeftBehind(s);
}

// Ended from outside while the archiver runs: the archiver goes with it, the
// scratch directory is cleared and the bundle stays for the next run.
TEST(OutsideBundles, RunEndedDuringAnUnpackLeavesNoScratchAndKeepsTheBundle) {
  SweepSystem s;
  writeEndlessArchiver(s, "kill -TERM $PPID");
  s.setSearchPath(s.path("FAKE") + ":/usr/bin:/bin");
  s.bundle(Archiver::kZip, "IN/0000FFFF.MO0", {{"0000AAAA.PKT", s.packetBytes({"One"})}});
  const std::string original = readFile(s.path("IN/0000FFFF.MO0"));
  RunResult r = s.run();
  EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.output;
  EXPECT_EQ(readFile(s.path("IN/0000FFFF.MO0")), original);
  EXPECT_FALSE(processAlive(pidIn(s.path("archiver.pid"))));
  expectNothingLeftBehind(s);
}

TEST(OutsideBundles, StaleScratchOfAnEarlierRunIsCleared) {
  SweepSystem s;
  makeDirs(s.path(".vlunpack-4000000/.vlunpack-AbC123"));
  writeFile(s.path(".vlunpack-4000000/0000AAAA.PKT"), "left by a run that was killed");
  writeFile(s.path(".vlunpack-4000000/.vlunpack-AbC123/x"), "left by its archiver");
  makeDirs(s.path(".vlunpack-Xy12Zq"));
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expectNothingLeftBehind(s);
}

struct BoundCase {
  const char* label;
  const char* control;
  std::map<std::string, std::string> members;
  const char* logged;
};

TEST(OutsideBundles, BundleOverItsBoundsIsHeldUntouched) {
  const std::string packet(2000, 'P');
  const BoundCase cases[] = {
      {"member count", "MAXUNPACKFILES 2\r\n",
       {{"0000AAAA.PKT", packet}, {"0000AAAB.PKT", packet}, {"0000AAAC.PKT", packet}},
       "Unable to dearchive 0000FFFF.MO0, more than 2 files in it!"},
      {"total size", "MAXUNPACKSIZE 3\r\n",
       {{"0000AAAA.PKT", packet}, {"0000AAAB.PKT", packet}},
       "Unable to dearchive 0000FFFF.MO0, more than 3072 bytes in it!"},
      {"one member over the size", "MAXUNPACKSIZE 1\r\nMAXUNPACKRATIO 0\r\n",
       {{"0000AAAA.PKT", std::string(5000, 'P')}},
       "Unable to dearchive 0000FFFF.MO0, more than 1024 bytes in it!"},
      // 2 MB of zeros pack into a few kilobytes: far over the default ratio.
      {"ratio by default", "",
       {{"0000AAAA.PKT", packet}, {"FILLER.TXT", std::string(2 * 1024 * 1024, '\0')}},
       "bytes in it!"},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.label);
    SweepSystem s(c.control);
    s.bundle(Archiver::kZip, "IN/0000FFFF.MO0", c.members);
    const std::string original = readFile(s.path("IN/0000FFFF.MO0"));
    RunResult r = s.run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    expectHeldWhole(s, "0000FFFF.MO0", original, c.logged);
    EXPECT_TRUE(s.board().empty());
    expectNothingLeftBehind(s);
  }
}

// unzip would ask on the terminal; the front-end refuses before it can.
TEST(OutsideBundles, EncryptedZipMemberHoldsTheBundle) {
  SweepSystem s;
  TempDir work;
  writeFile(work.file("0000AAAA.PKT"), s.packetBytes({"One"}));
  writeFile(work.file("0000AAAB.PKT"), s.packetBytes({"Two"}));
  RunResult zipped = runProgram("/usr/bin/zip", {"-q", "b.zip", "0000AAAA.PKT"}, work.path());
  ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
  zipped = runProgram("/usr/bin/zip", {"-q", "-P", "secret", "b.zip", "0000AAAB.PKT"}, work.path());
  ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
  const std::string bundle = readFile(work.file("b.zip"));
  writeFile(s.path("IN/0000FFFF.MO0"), bundle);
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expectHeldWhole(s, "0000FFFF.MO0", bundle, "Unable to dearchive 0000FFFF.MO0, exit code=6, dosError=0!");
  EXPECT_NE(r.output.find("0000AAAB.PKT is encrypted"), std::string::npos) << r.output;
  EXPECT_TRUE(s.board().empty());
  expectNothingLeftBehind(s);
}

}  // namespace
}  // namespace vorlan::test
