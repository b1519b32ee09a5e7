// The real vlcheck program on hand-made and VORLAN-written dupe files.
#include "dupecheck/dupe_checker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan::test {
namespace {

constexpr const char* kHeading = "VLCHECK dupe file checker for VORLAN ver 1.0b12\r\n";

// The counter the check is expected to print: 0, 100 and so on to 2000, then 2047, the last chain
// number. Each ends in a bare carriage return, so that the next number overwrites it on a screen.
std::string progress() {
  std::string s;
  for (int j = 0; j < 2048; j += 100) s += std::to_string(j) + "\r";
  return s + "2047\r";
}

// A dupe file as created, with the given ring position, chain heads and
// entries (number -> {key, link}).
std::string dupeFile(uint32_t nextEntry, const std::map<uint16_t, uint16_t>& heads,
                     const std::map<uint16_t, std::pair<uint32_t, uint16_t>>& entries) {
  std::string f;
  put16(f, 1);
  put16(f, 255);
  put16(f, 20);
  put16(f, 2048);
  put32(f, 10920);
  put32(f, nextEntry);
  // Names, chain heads and entries start as zero bytes, which stand for free names, empty chains
  // and free slots. With the 16 header bytes this makes 74732 bytes.
  f += std::string(255 * 20 + 2048 * 2 + 10920 * 6, '\0');
  for (auto [chain, head] : heads) {
    // The index starts at 16 + 255 * 20 = 5116 with one little-endian word per chain, so the head
    // of chain 7 is at 5130 and 5131.
    f[5116 + 2 * chain] = static_cast<char>(head & 0xFF);
    f[5117 + 2 * chain] = static_cast<char>(head >> 8);
  }
  for (auto [e, v] : entries) {
    std::string rec;
    put32(rec, v.first);
    put16(rec, v.second);
    // Entries follow the index at 5116 + 4096 = 9212 and are numbered from 1, so entry 5 is the
    // six bytes from 9236. Number 0 has no record, as it means the end of a chain.
    f.replace(9212 + 6 * (e - 1), 6, rec);
  }
  return f;
}

class VlcheckTest : public test::ModuleTest {
 protected:
  RunResult run(const std::vector<std::string>& args = {}) {
    return runProgram("vlcheck", args, dir.path());
  }
  void writeDupe(const std::string& f) { writeFile(dir.file("VORLAN.DUP"), f); }
  TempDir dir{true};  // the database works in the current directory
};

TEST_F(VlcheckTest, CleanFileWrittenByTheDatabase) {
  findOrAddArea("ONE");
  loadDupeDatabase();
  for (uint32_t i = 0; i < 12000; ++i) addEntry(i * 2654435761u, 1);  // wraps the ring
  closeDupeDatabase();
  resetTables();
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, std::string(kHeading) + "Checking dupe file...\r\n" + progress() + "\r\n");
}

TEST_F(VlcheckTest, MissingFileIsCreatedAndFoundClean) {
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, std::string(kHeading) + "Checking dupe file...\r\n" +
                          "Creating duplicate database\r\n" + progress() + "\r\n");
  EXPECT_EQ(readFile(dir.file("VORLAN.DUP")).size(), 74732u);
}

// Heads 3 and 7 both lead to entry 5. The low 11 bits of its key give chain 3, so only chain 7 is
// reported, and the exit code stays 0.
TEST_F(VlcheckTest, EntryInTheWrongChainIsReportedButNotCounted) {
  // Entry 5 belongs to chain 3 but chain 7 leads to it.
  writeDupe(dupeFile(10, {{3, 5}, {7, 5}}, {{5, {0x01000003, 0}}}));
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("\rEID #5 found in chain 7, should be in chain 3\r\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("already in chain"), std::string::npos);
}

TEST_F(VlcheckTest, LoopIsReportedAsUnsortedAndMetTwice) {
  // Both keys have 7 in their low 11 bits (0x807 is 2048 + 7), so both entries belong in this
  // chain and only the links, 5 to 3 and back to 5, are wrong.
  writeDupe(dupeFile(10, {{7, 5}}, {{5, {0x01000007, 3}}, {3, {0x02000807, 5}}}));
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("\rDupe chain 7 not sorted properly!\r\n"
                          "(10) #7: -> 5!!! -> 3 -> 5!!!\r\n"
                          "EID #5 already in chain 7, hash=7 dbIndex^[hash]=5\r\n"),
            std::string::npos)
      << r.output;
}

TEST_F(VlcheckTest, NumbersOutsideTheRingAreCountedWithoutReadingThere) {
  writeDupe(dupeFile(10, {{4, 50000}, {6, 2}}, {{2, {0x01000006, 12000}}}));
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("Chain #4 leads to EID #50000, outside the file!\r\n"),
            std::string::npos);
  EXPECT_NE(r.output.find("Chain #6 leads to EID #12000, outside the file!\r\n"),
            std::string::npos);
}

TEST_F(VlcheckTest, FixRelinksEveryEntryAndTheCheckThenPasses) {
  // A loop, a wrong chain, a wild head and a ring that has not filled.
  writeDupe(dupeFile(10, {{7, 5}, {3, 9}, {4, 50000}},
                     {{5, {0x01000007, 3}}, {3, {0x02000807, 5}}, {9, {0x01000007, 0}}}));
  // The first pass repairs the file; the other two try further spellings on the repaired file and
  // must leave it passing the check as well.
  for (const char* arg : {"F", "/f", "-F"}) {
    RunResult r = run({arg});
    EXPECT_EQ(r.exitCode, 0) << arg << r.output;
    EXPECT_EQ(r.output, std::string(kHeading) + "Fixing dupe file...\r\nDone.\r\n" +
                            "Checking dupe file...\r\n" + progress() + "\r\n");
  }
  const std::string f = readFile(dir.file("VORLAN.DUP"));
  EXPECT_EQ(get16(f, 5116 + 2 * 7), 9);  // newest first: 9, 5, 3
  EXPECT_EQ(get16(f, 9212 + 6 * 8 + 4), 5);
  EXPECT_EQ(get16(f, 9212 + 6 * 4 + 4), 3);
  EXPECT_EQ(get16(f, 9212 + 6 * 2 + 4), 0);
  EXPECT_EQ(get16(f, 5116 + 2 * 3), 0);
  EXPECT_EQ(get16(f, 5116 + 2 * 4), 0);
  // Free slots: chain 0 runs from the newest free slot, 8, down to 1 and on
  // from N to nextEntry.
  EXPECT_EQ(get16(f, 5116), 8);
}

// An F counts only at the start of the first argument. Each run must find the loop again, which
// shows that the runs before it repaired nothing.
TEST_F(VlcheckTest, OtherArgumentsOnlyCheck) {
  writeDupe(dupeFile(10, {{7, 5}}, {{5, {0x01000007, 3}}, {3, {0x02000807, 5}}}));
  EXPECT_EQ(run({"X"}).exitCode, 1);
  EXPECT_EQ(run({"XXF"}).exitCode, 1);
  EXPECT_EQ(run({"X", "F"}).exitCode, 1);
}

TEST_F(VlcheckTest, HelpAndVersionTouchNoFile) {
  for (const char* ask : {"--help", "-?", "/?"}) {
    RunResult r = run({ask});
    EXPECT_EQ(r.exitCode, 0) << ask;
    EXPECT_EQ(r.output.rfind("Usage:  VLCHECK [F]\r\n", 0), 0u) << ask << ": " << r.output;
  }
  RunResult version = run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "VLCHECK " VORLAN_VERSION "\r\n");
  // A plain check would have created the missing file, so an empty directory shows that these
  // requests end before the database is loaded.
  EXPECT_TRUE(listDir(dir.path()).empty()) << "no VORLAN.DUP created";
}

}  // namespace
}  // namespace vorlan::test
