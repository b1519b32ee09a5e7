// The archiver front-ends against the real Linux archivers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "bundle_add.h"
#include "flat_extract.h"
#include "frontend_support.h"
#include "inbound/archive_kind.h"
#include "support/archive_fixtures.h"
#include "support/test_support.h"

namespace vorlan::frontend {
namespace {

using test::Archiver;
using test::TempDir;

std::string frontend(const std::string& name) { return std::string(VORLAN_FRONTEND_DIR) + "/" + name; }

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 0x7F can have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The entry of `dir` named `name` in any case, or empty.
std::string findIgnoringCase(const std::string& dir, const std::string& name) {
  for (const std::string& entry : test::listDir(dir)) {
    if (sameWordIgnoringCase(entry, name)) return entry;
  }
  return {};
}

// The first length is explicit because a C string would end at its first zero byte, after "\x02".
// The whole is 4 + 54 + 4 = 62 bytes.
const std::string kPacket = std::string("\x02\x00\x01\x00", 4) + std::string(54, '\x00') + "BODY";

struct Unpacker {
  Archiver archiver;
  const char* program;
  std::vector<std::string> switches;  // as the built-in command lines give them
};

// The order counts: kPackers refers to these entries by index, and the ZIP-only tests take entry
// 2.
const Unpacker kUnpackers[] = {
    {Archiver::kArc, "pkunpak", {"/r"}},
    {Archiver::kLha, "lha", {"E", "/M"}},
    {Archiver::kZip, "pkunzip", {"/ON"}},
    {Archiver::kArj, "arj", {"E", "/Y"}},
};

class FrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::makeDirs(root.file("src"));
    test::makeDirs(work);
    test::writeFile(root.file("src/0123abcd.pkt"), kPacket);
    test::writeFile(root.file("src/readme.txt"), "not a packet\r\n");
  }
  // The archive name goes in upper case although the file on disk is not, so each run also tests
  // that names are resolved without regard to case.
  test::RunResult unpack(const Unpacker& u, const std::string& archive) {
    std::vector<std::string> args = u.switches;
    args.push_back(upper(archive));
    return test::runProgram(frontend(u.program), args, work);
  }
  TempDir root;
  // Built from root, so it must be declared after it. Two levels down, so that "../../y" still
  // ends inside the temporary directory if a front-end lets it out.
  std::string work = root.file("w/in");
};

TEST(FrontendWordsTest, SwitchesAndNames) {
  struct Case {
    const char* word;
    bool isSwitch;
  };
  // "/SRV" sits on the four-character limit; "/TMPDIR" is a name by its length alone. "-" and "/"
  // are too short to be switches.
  const Case cases[] = {{"/r", true},    {"/ON", true},  {"/M", true},       {"-oct", true},
                        {"-a", true},    {"/SRV", true}, {"/SRV/IN/X.ZIP", false},
                        {"/X.ZIP", false}, {"/TMPDIR", false}, {"IN\\X.ZIP", false},
                        {"X.MO0", false}, {"-", false},  {"/", false},      {"E", false}};
  for (const Case& c : cases) EXPECT_EQ(isSwitch(c.word), c.isSwitch) << c.word;
}

TEST(FrontendWordsTest, FreeNameStepsLastCharacterBeforeExtension) {
  TempDir dir;
  test::writeFile(dir.file("0123ABCD.PKT"), "");
  EXPECT_EQ(freeNameFor(dir.path(), "0123ABCD.PKT"), "0123ABC0.PKT");
  test::writeFile(dir.file("0123ABC0.PKT"), "");
  // "0" is taken by now, so the search goes on to "1".
  EXPECT_EQ(freeNameFor(dir.path(), "0123ABCD.PKT"), "0123ABC1.PKT");
  // No NOTE exists here and the name is stepped all the same: freeNameFor does not ask whether the
  // name itself is free. Without an extension the very last character changes.
  EXPECT_EQ(freeNameFor(dir.path(), "NOTE"), "NOT0");
}

TEST_F(FrontendTest, UnpacksRealArchiveIntoCurrentDirectory) {
  for (const Unpacker& u : kUnpackers) {
    SCOPED_TRACE(u.program);
    std::string archive = root.file(std::string(test::archiverName(u.archiver)) + "bndl.MO0");
    ASSERT_EQ(test::makeArchive(u.archiver, archive, root.file("src"), {"0123abcd.pkt", "readme.txt"}),
              "");
    test::RunResult r = unpack(u, archive);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The tools may differ in the case they give a name, so the lookup ignores it.
    std::string packet = findIgnoringCase(work, "0123abcd.pkt");
    ASSERT_NE(packet, "") << r.output;
    EXPECT_EQ(test::readFile(work + "/" + packet), kPacket);
    EXPECT_NE(findIgnoringCase(work, "readme.txt"), "");
    EXPECT_EQ(test::listDir(work).size(), 2u);  // no scratch directory left behind
    EXPECT_TRUE(test::exists(archive));         // deleting it is the caller's business
    // All unpackers share this directory. A file left here would make the next one's packet a
    // newcomer under another name and spoil the count of two.
    for (const std::string& name : test::listDir(work)) ::unlink((work + "/" + name).c_str());
  }
}

TEST_F(FrontendTest, MembersWithPathsNeverLeaveCurrentDirectory) {
  std::string absolute = root.file("abs");
  for (const Unpacker& u : kUnpackers) {
    SCOPED_TRACE(u.program);
    // ARC keeps 12-character names only: no room for an absolute path there.
    std::vector<std::string> hostile = {"../x", "../../y"};
    if (u.archiver != Archiver::kArc) hostile.push_back(absolute);
    // One letter per member, so that no placeholder is part of another.
    auto placeholder = [&](size_t i) { return std::string(hostile[i].size(), static_cast<char>('P' + i)); };
    std::vector<std::string> members = {"0123abcd.pkt"};
    for (size_t i = 0; i < hostile.size(); ++i) {
      // The member is packed under a harmless name of equal length and renamed inside the archive
      // afterwards: "../x" starts as "PPPP", "../../y" as "QQQQQQQ".
      test::writeFile(root.file("src/" + placeholder(i)), "EVIL");
      members.push_back(placeholder(i));
    }
    std::string archive = root.file(std::string(test::archiverName(u.archiver)) + "evil.MO1");
    ASSERT_EQ(test::makeArchive(u.archiver, archive, root.file("src"), members), "");
    for (size_t i = 0; i < hostile.size(); ++i) {
      test::renameMember(u.archiver, archive, placeholder(i), hostile[i]);
    }
    std::string listing = test::listArchive(u.archiver, archive);
    // Shows that the renaming took effect; otherwise the checks below would pass on harmless
    // names.
    for (const std::string& h : hostile) ASSERT_NE(listing.find(h), std::string::npos) << listing;

    test::RunResult r = unpack(u, archive);
    // Paths are dropped, not refused: the bundle's packet is there to toss.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The scratch directory lies one level below the working directory, so "../../y" leads to w/y
    // from there and to y in the root from the working directory itself.
    EXPECT_FALSE(test::exists(root.file("w/y"))) << r.output;
    EXPECT_FALSE(test::exists(root.file("y")));
    EXPECT_FALSE(test::exists(root.file("x")));
    EXPECT_FALSE(test::exists(absolute));
    // Also catches "../x" taken from the working directory, which would appear as w/x.
    EXPECT_EQ(test::listDir(root.file("w")), std::vector<std::string>{"in"});
    EXPECT_NE(findIgnoringCase(work, "0123abcd.pkt"), "") << r.output;
    for (const std::string& name : test::listDir(work)) {
      EXPECT_TRUE(name.find('/') == std::string::npos && name[0] != '.') << name;
      ::unlink((work + "/" + name).c_str());
    }
  }
}

TEST_F(FrontendTest, SymbolicLinkMemberIsDropped) {
  test::writeFile(root.file("secret"), "secret");
  // The target exists, so the link is not dropped merely for leading nowhere.
  ASSERT_EQ(::symlink(root.file("secret").c_str(), root.file("src/link.pkt").c_str()), 0);
  std::string archive = root.file("links.zip");
  // With "-y" zip stores the link itself; without it the target's contents would go in as a
  // regular file and nothing would be tested.
  test::RunResult made = test::runProgram(test::findHostTool("zip"), {"-q", "-y", archive, "link.pkt", "0123abcd.pkt"},
                                          root.file("src"));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  test::RunResult r = unpack(kUnpackers[2], archive);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The exact list shows both halves: the link is gone, and the regular member beside it still
  // moved up.
  EXPECT_EQ(test::listDir(work), std::vector<std::string>{"0123abcd.pkt"});
}

// unzip ends with 1 ("warnings") after stripping an absolute member path; the
// bundle was unpacked all the same and must not be held back.
TEST_F(FrontendTest, ZipWarningsAboutStrippedPathsStillCountAsUnpacked) {
  std::string archive = root.file("abs.zip");
  test::RunResult made = test::runProgram(
      test::findHostTool("python3"),
      {"-c", "import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
             "z.writestr('0123abcd.pkt', 'PKT')\n"
             "z.writestr('/etc/vlx-abs', 'EVIL')\n"
             "z.close()\n",
       archive},
      root.path());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  test::RunResult r = unpack(kUnpackers[2], archive);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(test::exists("/etc/vlx-abs"));
  EXPECT_NE(findIgnoringCase(work, "0123abcd.pkt"), "") << r.output;
}

TEST_F(FrontendTest, ExistingFileIsNotOverwritten) {
  // The waiting file is in upper case and the member in lower case. On a case-sensitive file
  // system both could exist side by side, so this checks that the front-end counts them as the
  // same name.
  test::writeFile(work + "/0123ABCD.PKT", "waiting packet");
  std::string archive = root.file("b.zip");
  ASSERT_EQ(test::makeArchive(Archiver::kZip, archive, root.file("src"), {"0123abcd.pkt"}), "");
  test::RunResult r = unpack(kUnpackers[2], archive);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(test::readFile(work + "/0123ABCD.PKT"), "waiting packet");
  // The "d" before the extension became "0"; the rest of the member's name keeps its lower case.
  EXPECT_EQ(test::readFile(work + "/0123abc0.pkt"), kPacket);
}

TEST_F(FrontendTest, FailuresGiveNonZeroExit) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int exitCode;
  };
  std::string zip = root.file("b.zip");
  ASSERT_EQ(test::makeArchive(Archiver::kZip, zip, root.file("src"), {"0123abcd.pkt"}), "");
  // Starts like a ZIP member but is only 11 bytes long, less than the 22 of an end record, so no
  // member list can be read from it.
  test::writeFile(root.file("broken.zip"), "PK\x03\x04 broken");
  // A PATH holding just the front-end directory offers no real archiver, hence kExitNoTool. "Q" is
  // no known command letter, and "A X.ARJ" names a bundle but no file to add.
  const Case cases[] = {
      {"pkunzip", {"/ON", upper(root.file("missing.zip"))}, {}, kExitNoFile},
      {"pkunzip", {"/ON"}, {}, kExitUsage},
      {"pkunzip", {"/ON", upper(zip)}, {{"PATH", VORLAN_FRONTEND_DIR}}, kExitNoTool},
      {"lha", {"Q", "X.LZH"}, {}, kExitUsage},
      {"arj", {"A", "X.ARJ"}, {}, kExitUsage},
      {"pkzip", {"-A", "OUT/X.MO0", "MISSING.PKT"}, {}, kExitNoFile},
  };
  for (const Case& c : cases) {
    test::RunResult r = test::runProgram(frontend(c.program), c.args, work, c.env);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.program << " " << r.output;
  }
  // Kept out of the table because any non-zero code will do here.
  test::RunResult r = test::runProgram(frontend("pkunzip"), {"/ON", upper(root.file("broken.zip"))}, work);
  EXPECT_NE(r.exitCode, 0) << r.output;
  // Nothing clears the directory between the runs above, so this covers them too: no failure may
  // leave a file or a scratch directory behind.
  EXPECT_TRUE(test::listDir(work).empty());
}

struct Packer {
  const char* program;
  std::vector<std::string> switches;  // the DOS packer command before the names
  ArchiveKind kind;
  size_t unpacker;  // index into kUnpackers
};

const Packer kPackers[] = {
    {"pkpak", {"-oct", "-a"}, ArchiveKind::kArc, 0},
    {"lha", {"A"}, ArchiveKind::kLha, 1},
    {"pkzip", {"-A"}, ArchiveKind::kZip, 2},
    {"arj", {"A"}, ArchiveKind::kArj, 3},
};

TEST_F(FrontendTest, PackedBundlesReadBack) {
  test::makeDirs(root.file("temp"));
  // The directories are in lower case while the command line spells them in upper case, so the
  // packers have to find them by a case-insensitive match.
  test::makeDirs(root.file("out/fidonet.001"));
  test::writeFile(root.file("temp/1acf73cb.pkt"), kPacket + "1");
  test::writeFile(root.file("temp/2bcd0000.pkt"), kPacket + "2");
  for (const Packer& p : kPackers) {
    SCOPED_TRACE(p.program);
    std::string bundleDos = upper(root.path()) + "/OUT/FIDONET.001/0000FFFE.MO0";
    std::string bundle = root.file("out/fidonet.001/0000FFFE.MO0");
    // One run per packet: the first creates the bundle, the second has to add to it without losing
    // what is there.
    for (const char* packet : {"1ACF73CB.PKT", "2BCD0000.PKT"}) {
      std::vector<std::string> args = p.switches;
      args.push_back(bundleDos);
      // The root keeps its "/" and the rest uses "\", so one name mixes both separators.
      args.push_back(upper(root.path()) + "\\TEMP\\" + packet);
      test::RunResult r = test::runProgram(frontend(p.program), args, root.path());
      ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    // The second run replaces an existing archive, the moment when jlha leaves 0000FFFE.bak beside
    // it; that and any other helper file must be gone.
    EXPECT_EQ(test::listDir(root.file("out/fidonet.001")), std::vector<std::string>{"0000FFFE.MO0"});
    // Judged by the leading bytes, as the name with its .MO0 extension is the same for all four
    // formats.
    EXPECT_EQ(identifyArchive(test::readFile(bundle).substr(0, kArchiveProbeBytes)), p.kind);

    test::RunResult r = unpack(kUnpackers[p.unpacker], bundle);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The digit at the end tells the packets apart, so a swapped or doubled member would be
    // noticed.
    EXPECT_EQ(test::readFile(work + "/" + findIgnoringCase(work, "1acf73cb.pkt")), kPacket + "1");
    EXPECT_EQ(test::readFile(work + "/" + findIgnoringCase(work, "2bcd0000.pkt")), kPacket + "2");
    EXPECT_EQ(test::listDir(work).size(), 2u);
    for (const std::string& name : test::listDir(work)) ::unlink((work + "/" + name).c_str());

    // A sent bundle that the netmail scan emptied starts afresh.
    test::writeFile(bundle, "");
    std::vector<std::string> args = p.switches;
    args.push_back(bundleDos);
    // This time the file is given as a plain host path in its real case, which must work as well.
    args.push_back(root.file("temp/1acf73cb.pkt"));
    test::RunResult again = test::runProgram(frontend(p.program), args, root.path());
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(identifyArchive(test::readFile(bundle).substr(0, kArchiveProbeBytes)), p.kind);
    ::unlink(bundle.c_str());
  }
  // Adding copies: after all four packers the source packet is still there, unchanged.
  EXPECT_EQ(test::readFile(root.file("temp/1acf73cb.pkt")), kPacket + "1");
}

}  // namespace
}  // namespace vorlan::frontend
