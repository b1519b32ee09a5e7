// Mail bundles made by the real archivers, unpacked through the front-ends by
// the real binary; the archiver chosen by the bundle's first bytes; bundles
// that cannot be opened, identified or unpacked set aside in HOLDPATH.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sweep_fixture.h"

namespace vorlan::test {
namespace {

struct ArchiverCase {
  Archiver archiver;
  bool announced;  // by an ARCmail attach rather than lying loose
};

class RealBundles : public ::testing::TestWithParam<ArchiverCase> {};

TEST_P(RealBundles, AreUnpackedTossedAndDeleted) {
  const ArchiverCase c = GetParam();
  SweepSystem s;
  // Lower-case on disk, as a mailer on Linux may store it.
  const std::string bundle = c.announced ? "0000ffff.zz1" : "0000ffff.we3";
  s.bundle(c.archiver, "IN/" + bundle, {{"0000AAAA.PKT", s.packetBytes({"One", "Two"})}});
  if (c.announced) s.arcmailAttach("1.MSG", "C:\\INBOUND\\0000FFFF.ZZ1");
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto board = s.board();
  ASSERT_EQ(board.size(), 2u) << r.output << s.log();
  EXPECT_EQ(board[0].subject, "One");
  EXPECT_EQ(board[1].subject, "Two");
  EXPECT_TRUE(listDir(s.path("IN")).empty());
  EXPECT_TRUE(listDir(s.path("HOLD")).empty());
  EXPECT_FALSE(exists(s.path("0000AAAA.PKT")));
  EXPECT_FALSE(exists(s.path("MAIL/1.MSG")));
  EXPECT_EQ(s.log(), "");
}

INSTANTIATE_TEST_SUITE_P(Archivers, RealBundles,
                         ::testing::Values(ArchiverCase{Archiver::kZip, false},
                                           ArchiverCase{Archiver::kZip, true},
                                           ArchiverCase{Archiver::kArj, false},
                                           ArchiverCase{Archiver::kArj, true},
                                           ArchiverCase{Archiver::kArc, false},
                                           ArchiverCase{Archiver::kArc, true},
                                           ArchiverCase{Archiver::kLha, false},
                                           ArchiverCase{Archiver::kLha, true}),
                         [](const auto& info) {
                           return std::string(archiverName(info.param.archiver)) +
                                  (info.param.announced ? "Announced" : "Loose");
                         });

// Only the packets reach the current directory: a stored message among the
// members would otherwise land where MAILPATH (empty: here) is read.
TEST(BundleUnpack, MembersThatAreNotPacketsAreDeleted) {
  SweepSystem s;
  s.bundle(Archiver::kZip, "IN/0000FFFF.MO0",
           {{"0000AAAA.PKT", s.packetBytes({"One"})}, {"README.TXT", "hello\r\n"},
            {"40.MSG", std::string(190, 'x')}, {"0000aaab.pkt", s.packetBytes({"Two"})}});
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(s.board().size(), 2u);
  EXPECT_FALSE(exists(s.path("README.TXT")));
  EXPECT_FALSE(exists(s.path("40.MSG")));
  EXPECT_NE(s.log().find("0000FFFF.MO0: 2 files that are not packets deleted"), std::string::npos) << s.log();
  EXPECT_FALSE(exists(s.path("IN/0000FFFF.MO0")));
  for (const std::string& name : s.rootNames()) EXPECT_NE(name.rfind(".vlunpack-", 0), 0u) << name;
}

TEST(BundleUnpack, NamedOnTheCommandLine) {
  SweepSystem s;
  s.bundle(Archiver::kArj, "0000FFFF.ARJ", {{"0000AAAA.PKT", s.packetBytes({"One"})}});
  RunResult r = s.run({"0000FFFF.ARJ"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(s.board().size(), 1u) << r.output;
  EXPECT_FALSE(exists(s.path("0000FFFF.ARJ")));
}

// A loose packet is deleted once its mail is secured, after it was tossed;
// a bundle's packet that then comes to bear its name is tossed in the same
// run, not passed over as the loose one still lying there was.
TEST(BundleUnpack, PacketOfANameTossedBeforeIsTossedAgainFromABundle) {
  SweepSystem s;
  writeFile(s.path("0000AAAA.PKT"), s.packetBytes({"Loose"}));
  s.bundle(Archiver::kArj, "IN/0000FFFF.MO0", {{"0000AAAA.PKT", s.packetBytes({"Bundled"})}});
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto board = s.board();
  ASSERT_EQ(board.size(), 2u) << r.output << s.log();
  EXPECT_EQ(board[0].subject, "Loose");
  EXPECT_EQ(board[1].subject, "Bundled");
  EXPECT_FALSE(exists(s.path("0000AAAA.PKT")));
  EXPECT_EQ(s.log(), "");
}

TEST(BundleUnpack, MissingArchiverLogsStartErrorAndHoldsTheBundle) {
  SweepSystem s;
  s.bundle(Archiver::kZip, "IN/0000FFFF.MO0", {{"0000AAAA.PKT", s.packetBytes({"One"})}});
  const std::string original = readFile(s.path("IN/0000FFFF.MO0"));
  TempDir empty;
  s.setSearchPath(empty.path());
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(s.log().find("Unable to dearchive 0000FFFF.MO0, exit code=0, dosError=2!"),
            std::string::npos)
      << s.log();
  EXPECT_EQ(readFile(s.path("HOLD/0000FFFF.MO0")), original);
  EXPECT_TRUE(s.board().empty());
}

TEST(BundleUnpack, SecondBundleOfOneNameIsSteppedInHoldpath) {
  SweepSystem s;
  writeFile(s.path("HOLD/0000FFFF.MO0"), "first");
  writeFile(s.path("IN/0000FFFF.MO0"), "not an archive at all");
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(s.log().find("Unable to identify archiver for 0000FFFF.MO0!"), std::string::npos);
  EXPECT_EQ(readFile(s.path("HOLD/0000FFFF.MO0")), "first");
  EXPECT_EQ(readFile(s.path("HOLD/0000FFFF.MO1")), "not an archive at all");
}

// Every name in HOLDPATH is taken: the bundle stays, is logged once, and the
// sweep goes on with the next one instead of finding it again forever.
TEST(BundleUnpack, BundleThatCannotBeMovedIsPassedOver) {
  SweepSystem s;
  for (const char* steps = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"; *steps; ++steps) {
    writeFile(s.path(std::string("HOLD/BAD.MO") + *steps), "taken");
  }
  writeFile(s.path("IN/BAD.MO0"), "junk");
  s.bundle(Archiver::kZip, "IN/GOOD.MO1", {{"0000AAAA.PKT", s.packetBytes({"One"})}});
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFile(s.path("IN/BAD.MO0")), "junk");
  EXPECT_EQ(countOf(s.log(), "Unable to identify archiver for BAD.MO0!"), 1u) << s.log();
  EXPECT_NE(s.log().find("BAD.MO0 could not be moved to HOLD/, left in place"), std::string::npos);
  EXPECT_EQ(s.board().size(), 1u);
  EXPECT_FALSE(exists(s.path("IN/GOOD.MO1")));
}

// The first twenty bytes decide, in a fixed order; the stand-ins note which
// command line the binary built.
struct IdentifyCase {
  const char* label;
  std::string head;
  const char* ran;  // empty: not identified
};

TEST(BundleUnpack, ArchiverIsChosenByFirstBytes) {
  const std::string pk = std::string("PK\x03\x04", 4);
  const IdentifyCase cases[] = {
      {"arc", std::string("\x1A\x08", 2) + "MEMBER", "pkunpak /r ../X.MO0"},
      {"arc wins over zip", "\x1A" + pk, "pkunpak /r ../X.MO0"},
      {"lha level 0", std::string("\x22\x5B-lh5-", 7), "lha E /M ../X.MO0"},
      {"lha any method", std::string("\x22\x00-lhd-", 7), "lha E /M ../X.MO0"},
      {"zip", pk + "rest", "pkunzip /ON ../X.MO0"},
      {"arj 2.x", std::string("\x60\xEA\x26\x00\x1E\x07", 6), "arj E /Y ../X.MO0"},
      {"arj 3.x", std::string("\x60\xEA\x26\x00\x22\x0B", 6), "arj E /Y ../X.MO0"},
      {"arj header too small", std::string("\x60\xEA\x26\x00\x1D\x07", 6), ""},
      {"zip one byte short", "PK", ""},
      {"empty file", "", ""},
  };
  for (const IdentifyCase& c : cases) {
    SCOPED_TRACE(c.label);
    SweepSystem s;
    writeStandInArchivers(s.path("FAKE"));
    s.setSearchPath(s.path("FAKE"));
    writeFile(s.path("X.MO0"), c.head);
    RunResult r = s.run({"X.MO0"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    if (*c.ran) {
      EXPECT_EQ(readFile(s.path("ran.txt")), std::string(c.ran) + "\n");
      EXPECT_FALSE(exists(s.path("X.MO0")));  // deleted after the unpack
      EXPECT_EQ(s.log(), "");
    } else {
      EXPECT_FALSE(exists(s.path("ran.txt")));
      EXPECT_NE(s.log().find("Unable to identify archiver for X.MO0!"), std::string::npos);
      EXPECT_EQ(readFile(s.path("HOLD/X.MO0")), c.head);
    }
  }
}

TEST(BundleUnpack, FailingArchiverIsLoggedWithItsExitCode) {
  SweepSystem s;
  writeStandInArchivers(s.path("FAKE"), 3);
  s.setSearchPath(s.path("FAKE"));
  writeFile(s.path("IN/X.SA0"), std::string("PK\x03\x04", 4));
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(s.log().find("Unable to dearchive X.SA0, exit code=3, dosError=0!"), std::string::npos)
      << s.log();
  EXPECT_TRUE(exists(s.path("HOLD/X.SA0")));
}

// The kind is read from the name's first dot on: a bundle-named file whose
// name starts ".PKT" there is a packet, and no archiver runs for it.
TEST(BundleUnpack, PacketNameBeatsBundleExtension) {
  SweepSystem s;
  writeStandInArchivers(s.path("FAKE"));
  s.setSearchPath(s.path("FAKE"));
  writeFile(s.path("IN/0000AAAA.PKT.MO0"), s.packetBytes({"One"}));
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(s.board().size(), 1u) << r.output;
  EXPECT_FALSE(exists(s.path("ran.txt")));
  EXPECT_TRUE(listDir(s.path("IN")).empty());
}

}  // namespace
}  // namespace vorlan::test
