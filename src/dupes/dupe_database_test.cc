#include "dupes/dupe_database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/current_message.h"
#include "config/settings.h"
#include "config/tables.h"
#include "platform/exit.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan::test {
namespace {

class DupeDatabaseTest : public test::ModuleTest {
 protected:
  void SetUp() override { ASSERT_TRUE(allocateMessageBuffer(16384)); }
  void TearDown() override {
    startDupeDatabase();
    resetTables();
  }
  // MessageBuffer with the four header strings and an AREA: line.
  void message(const std::string& date, const std::string& to, const std::string& from,
               const std::string& subject, const std::string& body = "AREA:X\rtext\r") {
    std::string b = date + '\0' + to + '\0' + from + '\0' + subject + '\0';
    CurrentMessage.areaLineOffset = static_cast<uint16_t>(b.size());
    b += body;
    std::memcpy(CurrentMessage.MessageBuffer, b.data(), b.size());
    CurrentMessage.textLength = static_cast<uint16_t>(b.size());
  }
  std::string load(std::vector<std::string> tags) {
    resetTables();
    for (const std::string& t : tags) findOrAddArea(t);
    ::testing::internal::CaptureStdout();
    loadDupeDatabase();
    return ::testing::internal::GetCapturedStdout();
  }
  uint16_t areaNumber(const std::string& tag) { return findArea(tag)->dupeArea; }

  TempDir dir{true};
};

TEST_F(DupeDatabaseTest, CrcWorkedExample) {
  std::memcpy(CurrentMessage.MessageBuffer, "abc", 3);
  CurrentMessage.areaLineOffset = 2;
  const uint32_t crc = messageCrc();
  EXPECT_EQ(crc, 0xCADBBE3Du);
  startDupeDatabase();
  EXPECT_EQ(dupeChain(crc), 1597);
  EXPECT_EQ(dupeKey(crc, 3), 0x03DBBE3Du);
  CurrentMessage.areaLineOffset = 0;
  EXPECT_EQ(messageCrc(), 0u);
}

TEST_F(DupeDatabaseTest, MissingFileIsCreatedAndAreasNumberedInListOrder) {
  EXPECT_EQ(load({"BETA", "ALPHA", "GAMMA"}), "Creating duplicate database\r\n");
  EXPECT_TRUE(dupeDatabase.loaded);
  EXPECT_EQ(areaNumber("ALPHA"), 1);
  EXPECT_EQ(areaNumber("BETA"), 2);
  EXPECT_EQ(areaNumber("GAMMA"), 3);
  closeDupeDatabase();
  const std::string f = readFile("VORLAN.DUP");
  ASSERT_EQ(f.size(), 74732u);
  EXPECT_EQ(get16(f, 0), 1);
  EXPECT_EQ(get16(f, 2), 255);
  EXPECT_EQ(get16(f, 4), 20);
  EXPECT_EQ(get16(f, 6), 2048);
  EXPECT_EQ(get32(f, 8), 10920u);
  EXPECT_EQ(get32(f, 12), 1u);
  EXPECT_EQ(f.substr(16, 20), std::string("\x05" "ALPHA") + std::string(14, '\0'));
  EXPECT_EQ(f.substr(56, 6), "\x05GAMMA");
  EXPECT_EQ(f.substr(76), std::string(74732 - 76, '\0'));
}

TEST_F(DupeDatabaseTest, AreaNumbersSurviveRemovalAndReAddition) {
  load({"ALPHA", "BETA", "GAMMA"});
  closeDupeDatabase();
  EXPECT_EQ(load({"ALPHA", "GAMMA", "DELTA"}), "");
  EXPECT_EQ(areaNumber("ALPHA"), 1);
  EXPECT_EQ(areaNumber("GAMMA"), 3);
  EXPECT_EQ(areaNumber("DELTA"), 4);
  closeDupeDatabase();
  load({"BETA", "DELTA", "EPSILON"});
  EXPECT_EQ(areaNumber("BETA"), 2);
  EXPECT_EQ(areaNumber("DELTA"), 4);
  EXPECT_EQ(areaNumber("EPSILON"), 5);
  closeDupeDatabase();
  EXPECT_EQ(readFile("VORLAN.DUP").substr(16 + 4 * 20, 8), "\x07" "EPSILON");
}

TEST_F(DupeDatabaseTest, NameTableFullLeavesTheRestUnchecked) {
  std::vector<std::string> tags;
  for (int i = 0; i < 257; ++i) tags.push_back("AREA" + std::to_string(1000 + i));
  const std::string out = load(tags);
  EXPECT_EQ(areaNumber("AREA1254"), 255);
  EXPECT_EQ(areaNumber("AREA1255"), 0);
  EXPECT_EQ(areaNumber("AREA1256"), 0);
  EXPECT_NE(out.find("*** Dupe-check area name table full ****** Dupe-check area name table full ***"),
            std::string::npos);
  message("01 Jan 94  00:00:00", "All", "Me", "Hi");
  EXPECT_FALSE(checkDuplicate(0));
  EXPECT_FALSE(checkDuplicate(0));
}

TEST_F(DupeDatabaseTest, DuplicatesByAreaAndHeaderOnly) {
  load({"ONE", "TWO"});
  message("01 Jan 94  00:00:00", "All", "Me", "Hi", "AREA:ONE\rfirst body\r");
  EXPECT_FALSE(checkDuplicate(1));
  EXPECT_TRUE(checkDuplicate(1));
  EXPECT_FALSE(checkDuplicate(2));  // the same message in another area
  message("01 Jan 94  00:00:00", "All", "Me", "Hi", "AREA:ONE\rother body\r");
  EXPECT_TRUE(checkDuplicate(1));
  message("01 Jan 94  00:00:01", "All", "Me", "Hi");
  EXPECT_FALSE(checkDuplicate(1));
  EXPECT_EQ(dupeDatabase.header.nextEntry, 4u);  // a duplicate is not recorded twice
  CurrentMessage.areaLineOffset = 0;
  EXPECT_FALSE(checkDuplicate(1));
  EXPECT_FALSE(checkDuplicate(1));
  EXPECT_EQ(dupeDatabase.header.nextEntry, 4u);
}

// A run stopped by a failed file operation keeps the messages it handled, so
// that the next run does not store them again, and gives back the one in hand.
TEST_F(DupeDatabaseTest, AStopSavesWhatWasHandledAndDropsTheMessageInHand) {
  load({"ONE"});
  closeDupeDatabase();  // the file exists, empty
  EXPECT_EXIT(
      {
        platform::resetExitRoutinesForTesting();
        installDupeStopRoutine();
        load({"ONE"});
        message("01 Jan 94  00:00:00", "All", "Me", "Handled");
        checkDuplicate(1);
        confirmDupeEntry();
        message("01 Jan 94  00:00:00", "All", "Me", "In hand");
        checkDuplicate(1);
        platform::ioStop(101, "writing TEMP/00000001.PKT");
      },
      ::testing::ExitedWithCode(101), "");
  load({"ONE"});
  message("01 Jan 94  00:00:00", "All", "Me", "Handled");
  EXPECT_TRUE(checkDuplicate(1));
  message("01 Jan 94  00:00:00", "All", "Me", "In hand");
  EXPECT_FALSE(checkDuplicate(1));
  EXPECT_EQ(dupeDatabase.header.nextEntry, 3u);
}

// The entries added since a point come out again, also across the end of
// the ring and where two of them share a chain; older ones stay.
TEST_F(DupeDatabaseTest, EntriesSinceAPointAreDroppedAgain) {
  for (const uint32_t start : {1u, kDupeEntryCount - 1}) {
    SCOPED_TRACE(start);
    load({"ONE"});
    dupeDatabase.header.nextEntry = start;
    addEntry(0x000001, 1);  // before the point
    const uint32_t point = dupeDatabase.header.nextEntry;
    EXPECT_EQ(entriesSince(point), 0u);
    addEntry(0x000002, 1);
    addEntry(0x100001, 1);  // the same chain as the first
    addEntry(0x000003, 1);
    EXPECT_EQ(entriesSince(point), 3u);
    dropEntriesSince(point);
    EXPECT_EQ(dupeDatabase.header.nextEntry, point);
    EXPECT_TRUE(findEntry(0x000001, 1));
    for (const uint32_t gone : {0x000002u, 0x100001u, 0x000003u}) EXPECT_FALSE(findEntry(gone, 1)) << gone;
    addEntry(0x000004, 1);
    EXPECT_TRUE(findEntry(0x000004, 1));
    EXPECT_TRUE(findEntry(0x000001, 1));
    closeDupeDatabase();
    std::remove(kDupeFileName);
  }
}

TEST_F(DupeDatabaseTest, OnlyTheLow24BitsOfTheCrcCount) {
  load({"ONE"});
  addEntry(0x11ABCDEF, 1);
  EXPECT_TRUE(findEntry(0x22ABCDEF, 1));
  EXPECT_FALSE(findEntry(0x22ABCDEE, 1));
}

TEST_F(DupeDatabaseTest, RingWrapsAfter10920Entries) {
  load({"ONE"});
  message("01 Jan 94  00:00:00", "All", "Me", "Kept for a while");
  EXPECT_FALSE(checkDuplicate(1));
  for (uint32_t i = 0; i < 10919; ++i) addEntry(0x100000 + i * 7, 1);
  EXPECT_EQ(dupeDatabase.header.nextEntry, 1u);  // full circle: the oldest is next
  EXPECT_TRUE(checkDuplicate(1));
  addEntry(0x123, 1);  // overwrites the oldest, our message
  EXPECT_FALSE(checkDuplicate(1));
  EXPECT_TRUE(findEntry(0x100000 + 7, 1));  // the newer ones stay
  EXPECT_FALSE(findEntry(0x100000, 1));     // overwritten by the re-recorded message
}

TEST_F(DupeDatabaseTest, AnEntryWhoseCrcBitsAreZeroIsUnlinkedWhenItsSlotIsReused) {
  load({"ONE"});
  addEntry(0x5A000000, 1);  // low 24 bits 0: chain 0, key 0x01000000
  for (uint32_t i = 1; i < kDupeEntryCount; ++i) addEntry(0x1000 + i, 1);
  ASSERT_EQ(dupeDatabase.header.nextEntry, 1u);
  addEntry(0x801, 1);  // takes slot 1 for chain 1
  EXPECT_FALSE(findEntry(0x5A000000, 1));
  // Chain 0 no longer leads to slot 1, which now belongs to chain 1.
  for (uint32_t e = dupeDatabase.chainHeads[0]; e != 0; e = dupeDatabase.entries[e].link) {
    ASSERT_NE(e, 1u);
  }
}

TEST_F(DupeDatabaseTest, SavesEveryHundredEntriesAndTheHeaderAloneOtherwise) {
  load({"ONE"});
  closeDupeDatabase();
  const std::string empty = readFile("VORLAN.DUP");
  load({"ONE"});
  for (uint32_t i = 0; i < 99; ++i) addEntry(i + 1, 1);
  EXPECT_EQ(readFile("VORLAN.DUP"), empty);
  addEntry(1000, 1);
  std::string f = readFile("VORLAN.DUP");
  EXPECT_EQ(get32(f, 12), 101u);
  EXPECT_EQ(get16(f, 5116 + 2 * (1000 & 2047)), 100);
  EXPECT_EQ(get32(f, 9212 + 99 * 6), 0x01000000u | 1000);
  // Nothing added since: only the header goes out, the tables stay as read.
  std::string changed = f;
  changed[9212] = '\x55';
  writeFile("VORLAN.DUP", changed);
  closeDupeDatabase();
  EXPECT_EQ(readFile("VORLAN.DUP"), changed);
}

TEST_F(DupeDatabaseTest, WrongVersionOrSizeIsReplaced) {
  std::string f(74732, '\0');
  f[0] = 2;
  writeFile("VORLAN.DUP", f);
  EXPECT_EQ(load({"ONE"}), "Creating duplicate database\r\n");
  EXPECT_EQ(dupeDatabase.header.version, 1);
  closeDupeDatabase();
  EXPECT_EQ(get16(readFile("VORLAN.DUP"), 0), 1);
}

TEST_F(DupeDatabaseTest, OptionKLeavesDetectionOff) {
  options.noDupeCheck = true;
  EXPECT_EQ(load({"ONE"}), "");
  EXPECT_FALSE(dupeDatabase.loaded);
  EXPECT_FALSE(exists("VORLAN.DUP"));
  message("01 Jan 94  00:00:00", "All", "Me", "Hi");
  EXPECT_FALSE(checkDuplicate(1));
}

TEST_F(DupeDatabaseTest, OtherCountsInAVersionOneHeaderAreUsed) {
  std::string f;
  put16(f, 1);
  put16(f, 2);  // two name slots
  put16(f, 20);
  put16(f, 16);  // sixteen chains
  put32(f, 10920);
  put32(f, 1);
  f += std::string(2 * 20 + 16 * 2 + 10920 * 6, '\0');
  writeFile("VORLAN.DUP", f);
  load({"A", "B", "C"});
  EXPECT_EQ(areaNumber("A"), 1);
  EXPECT_EQ(areaNumber("B"), 2);
  EXPECT_EQ(areaNumber("C"), 0);
  addEntry(0x35, 1);
  EXPECT_EQ(dupeChain(0x35), 5);
  closeDupeDatabase();
  const std::string back = readFile("VORLAN.DUP");
  ASSERT_EQ(back.size(), f.size());
  EXPECT_EQ(get16(back, 16 + 40 + 10), 1);  // chain 5 heads entry 1
}

// Damaged files: walks end on links outside the ring and on loops.
TEST_F(DupeDatabaseTest, DamagedChainsNeitherLeaveTheTablesNorLoop) {
  load({"ONE"});
  DupeDatabase& db = dupeDatabase;
  const uint32_t crc = 0x000007;  // chain 7
  // Chain 7: 5 -> 3 -> 5 -> ..., neither holding the key looked for.
  db.chainHeads[7] = 5;
  db.entries[5] = {dupeKey(0x000807, 1), 3};
  db.entries[3] = {dupeKey(0x001007, 1), 5};
  EXPECT_FALSE(findEntry(crc, 1));
  // A head and a link outside 1..N.
  db.chainHeads[8] = 60000;
  EXPECT_FALSE(findEntry(0x000008, 1));
  db.chainHeads[9] = 4;
  db.entries[4] = {dupeKey(0x000009 | 0x100, 1), 11000};
  EXPECT_FALSE(findEntry(0x000009, 1));
  // The slot about to be overwritten sits in a looping chain that does not
  // lead to it: unlinking ends and the slot is taken.
  db.header.nextEntry = 6;
  db.entries[6] = {dupeKey(0x000007, 1), 0};
  addEntry(0x000ABC, 1);
  EXPECT_EQ(db.entries[6].key, dupeKey(0x000ABC, 1));
  EXPECT_EQ(db.header.nextEntry, 7u);
}

TEST_F(DupeDatabaseTest, TruncatedFileAndWildNextEntryLoadSafely) {
  std::string f;
  put16(f, 1);
  put16(f, 255);
  put16(f, 20);
  put16(f, 2048);
  put32(f, 10920);
  put32(f, 99999);  // outside the ring
  f += std::string(6000, '\0');  // cut off inside the index
  writeFile("VORLAN.DUP", f);
  load({"ONE"});
  ASSERT_TRUE(dupeDatabase.loaded);
  EXPECT_EQ(dupeDatabase.header.nextEntry, 1u);
  message("01 Jan 94  00:00:00", "All", "Me", "Hi");
  EXPECT_FALSE(checkDuplicate(1));
  EXPECT_TRUE(checkDuplicate(1));
  closeDupeDatabase();
  EXPECT_EQ(readFile("VORLAN.DUP").size(), 74732u);
}

}  // namespace
}  // namespace vorlan::test
