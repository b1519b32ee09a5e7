#include "dupes/message_id_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/current_message.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "support/message_layout.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan::test {
namespace {

class MessageIdTest : public test::ModuleTest {
 protected:
  void SetUp() override { ASSERT_TRUE(allocateMessageBuffer(16384)); }
  // Both files loaded, as a run of vorlan has them.
  void open(bool withMessageIds = true) {
    resetTables();
    findOrAddArea("TECH");
    findOrAddArea("CHAT");
    ::testing::internal::CaptureStdout();
    loadDupeDatabase();
    if (withMessageIds) loadMessageIds();
    ::testing::internal::GetCapturedStdout();
  }
  // A message of the look-alike kind: the header strings never change, the
  // MSGID and the text do.
  bool check(const std::string& msgid, const std::string& area = "TECH") {
    const std::string kludge = msgid.empty() ? "" : "\x01MSGID: " + msgid + "\r";
    const uint16_t start = layOutMessage("Joe", "Meeting", "AREA:" + area + "\r" + kludge + "Text of " + msgid + "\r");
    CurrentMessage.areaLineOffset = start;
    return checkDuplicate(findArea(area)->dupeArea);
  }

  TempDir dir{true};
};

TEST_F(MessageIdTest, MsgIdAmongTheKludgesAtTheTop) {
  struct Case {
    const char* text;
    const char* msgid;  // nullptr: none
  } cases[] = {
      {"AREA:TECH\r\x01MSGID: 2:250/1 1234abcd\rHello\r", "2:250/1 1234abcd"},
      {"\x01MSGID: 2:250/1 1234abcd\rAREA:TECH\rHello\r", "2:250/1 1234abcd"},
      {"AREA:TECH\r\r\x01PID: X\r\x01MSGID:   2:250/1 1234abcd  \rHello\r", "2:250/1 1234abcd"},
      {"AREA:TECH\r\n\x01MSGID: 2:250/1 1234abcd\r\nHello\r", "2:250/1 1234abcd"},
      {"AREA:TECH\rHello\r\x01MSGID: 2:250/1 1234abcd\r", nullptr},  // not a kludge of the top
      {"AREA:TECH\r\x01MSGID:   \rHello\r", nullptr},
      {"AREA:TECH\rHello\r", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    layOutMessage("Joe", "Subject", c.text);
    const uint32_t hash = messageIdHash();
    if (c.msgid == nullptr) {
      EXPECT_EQ(hash, 0u) << c.text;
    } else {
      const std::string id = c.msgid;
      EXPECT_EQ(hash, ~crc32Update(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(id.data()),
                                   id.size()))
          << c.text;
    }
  }
  // The MSGID text matters, not only its presence.
  layOutMessage("Joe", "Subject", "\x01MSGID: 2:250/1 1\r");
  const uint32_t one = messageIdHash();
  layOutMessage("Joe", "Subject", "\x01MSGID: 2:250/1 2\r");
  EXPECT_NE(messageIdHash(), one);
}

TEST_F(MessageIdTest, FileRoundTripAndEveryDamageReadsAsEmpty) {
  std::vector<MessageIdRecord> records(kDupeEntryCount + 1);
  records[1] = {0x01ABCDEF, 0x12345678};
  records[kDupeEntryCount] = {0x02000001, 1};
  const std::string bytes = encodeMessageIds(records);
  ASSERT_EQ(bytes.size(), 16u + kDupeEntryCount * 8u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("VMID\x01\0\x08\0", 8));
  EXPECT_EQ(get32(bytes, 8), kDupeEntryCount);
  EXPECT_EQ(get32(bytes, 16), 0x01ABCDEFu);
  EXPECT_EQ(get32(bytes, 20), 0x12345678u);

  std::vector<MessageIdRecord> back;
  ASSERT_TRUE(decodeMessageIds(bytes, kDupeEntryCount, back));
  EXPECT_EQ(back[1].key, 0x01ABCDEFu);
  EXPECT_EQ(back[1].msgid, 0x12345678u);
  EXPECT_EQ(back[kDupeEntryCount].msgid, 1u);

  std::string flipped = bytes;
  flipped[20] ^= 1;
  std::string signature = bytes;
  signature[0] = 'X';
  std::string version = bytes;
  version[4] = 2;
  for (const std::string& bad : {bytes.substr(0, bytes.size() - 1), bytes + "x", flipped, signature,
                                 version, std::string()}) {
    EXPECT_FALSE(decodeMessageIds(bad, kDupeEntryCount, back));
    ASSERT_EQ(back.size(), kDupeEntryCount + 1u);
    EXPECT_EQ(back[1].key, 0u);
    EXPECT_EQ(back[1].msgid, 0u);
  }
  EXPECT_FALSE(decodeMessageIds(bytes, kDupeEntryCount - 1, back));
}

// The two look-alikes of the report: same date, names and subject in one
// area, different MSGIDs. Both are new; a copy of either is a duplicate, in
// the run and in the next one.
TEST_F(MessageIdTest, LookAlikesAreTwoMessagesAndTheirCopiesDuplicates) {
  open();
  EXPECT_FALSE(check("2:250/1 00000001"));
  EXPECT_FALSE(check("2:250/1 00000002"));
  EXPECT_TRUE(check("2:250/1 00000001"));  // behind the newer look-alike in the chain
  EXPECT_TRUE(check("2:250/1 00000002"));
  EXPECT_FALSE(check("2:250/1 00000001", "CHAT"));  // another area stays another message
  // Without a MSGID on either side nothing tells them apart: the ring rules.
  EXPECT_TRUE(check(""));
  closeDupeDatabase();
  EXPECT_EQ(readFile("VORLAN.MID").size(), 16u + kDupeEntryCount * 8u);
  EXPECT_FALSE(exists("VORLAN.MI$"));

  open();
  EXPECT_TRUE(check("2:250/1 00000001"));
  EXPECT_TRUE(check("2:250/1 00000002"));
  EXPECT_FALSE(check("2:250/1 00000003"));
  EXPECT_TRUE(check("2:250/1 00000003"));
  closeDupeDatabase();
}

// Whatever is wrong with VORLAN.MID only brings back the plain ring: a hit
// is a duplicate again. A damaged file is replaced by the next save.
TEST_F(MessageIdTest, MissingDamagedOrStaleRecordsFallBackToTheRing) {
  open();
  EXPECT_FALSE(check("2:250/1 00000001"));
  closeDupeDatabase();
  const std::string good = readFile("VORLAN.MID");

  struct Case {
    const char* name;
    std::string file;  // "" = no file
  };
  std::string damaged = good;
  damaged[100] ^= 0x55;
  // The record of slot 1 under another key: out of step with the ring.
  std::vector<MessageIdRecord> staleRecords;
  decodeMessageIds(good, kDupeEntryCount, staleRecords);
  staleRecords[1].key ^= 0x00010000;
  const Case cases[] = {
      {"missing", ""},
      {"damaged", damaged},
      {"cut short", good.substr(0, 5000)},
      {"stale", encodeMessageIds(staleRecords)},
  };
  const std::string dup = readFile("VORLAN.DUP");
  for (const Case& c : cases) {
    writeFile("VORLAN.DUP", dup);
    if (c.file.empty()) {
      std::remove("VORLAN.MID");
    } else {
      writeFile("VORLAN.MID", c.file);
    }
    open();
    EXPECT_TRUE(check("2:250/1 00000002")) << c.name;
    closeDupeDatabase();
  }
  // The last run added nothing, so nothing was written; one that adds
  // writes a sound file again.
  open();
  EXPECT_FALSE(check("2:250/1 00000009", "CHAT"));
  closeDupeDatabase();
  std::vector<MessageIdRecord> records;
  EXPECT_TRUE(decodeMessageIds(readFile("VORLAN.MID"), kDupeEntryCount, records));
}

// No room for the new copy (here: its temporary name taken by a directory)
// stops nothing: the console says so, the ring is saved, and a later save
// writes the records once it can.
TEST_F(MessageIdTest, AFailedSaveIsShownAndTheRunGoesOn) {
  ASSERT_EQ(::mkdir("VORLAN.MI$", 0755), 0);
  open();
  EXPECT_FALSE(check("2:250/1 00000001"));
  ::testing::internal::CaptureStdout();
  saveDupeDatabase();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("*** VORLAN.MID not saved (error "), std::string::npos) << out;
  EXPECT_FALSE(exists("VORLAN.MID"));
  EXPECT_TRUE(dupeDatabase.loaded);
  ASSERT_EQ(::rmdir("VORLAN.MI$"), 0);
  closeDupeDatabase();
  std::vector<MessageIdRecord> records;
  ASSERT_TRUE(decodeMessageIds(readFile("VORLAN.MID"), kDupeEntryCount, records));
  EXPECT_NE(records[1].msgid, 0u);
}

// The dupe file checker loads the ring alone: it never reads, writes or
// creates VORLAN.MID, and there a look-alike counts as a duplicate.
TEST_F(MessageIdTest, RingAloneKeepsTheOldRule) {
  open(false);
  EXPECT_FALSE(check("2:250/1 00000001"));
  EXPECT_TRUE(check("2:250/1 00000002"));
  closeDupeDatabase();
  EXPECT_FALSE(exists("VORLAN.MID"));
}

// Saved with the ring: every 100 new entries and at the end, so that a run
// cut off keeps the records of what VORLAN.DUP keeps.
TEST_F(MessageIdTest, SavedWithEveryRingSave) {
  open();
  for (int i = 0; i < 100; ++i) {
    const uint16_t start = layOutMessage("Joe", "Subject " + std::to_string(i),
                                         "AREA:TECH\r\x01MSGID: 2:250/1 " + std::to_string(i) + "\r");
    CurrentMessage.areaLineOffset = start;
    EXPECT_FALSE(checkDuplicate(findArea("TECH")->dupeArea));
  }
  std::vector<MessageIdRecord> records;
  ASSERT_TRUE(decodeMessageIds(readFile("VORLAN.MID"), kDupeEntryCount, records));
  EXPECT_NE(records[100].msgid, 0u);
  EXPECT_EQ(records[100].key, dupeDatabase.entries[100].key);
  EXPECT_EQ(records[101].key, 0u);
  closeDupeDatabase();
}

}  // namespace
}  // namespace vorlan::test
