#include "outbound/forwarded_mail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/current_message.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "dupes/message_id_record.h"
#include "outbound/secured_point.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan::test {
namespace {

// When the mail forwarded so far is secured (packets, base, ring, then the
// sources go) and when the ring alone is saved.
class ForwardedMailTest : public ModuleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(allocateMessageBuffer(16384));
    findOrAddArea("TECH");
    ::testing::internal::CaptureStdout();
    loadDupeDatabase();
    loadMessageIds();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dupeDatabase.loaded);
    startForwardedMail();
    undoKilledRun();
    ASSERT_TRUE(securedPointHolds());
  }
  void TearDown() override {
    forgetSecuredPoint();
    closeDupeDatabase();
  }

  // As the toss of one new message does it, with its source waiting.
  void toss() {
    const std::string subject = "Subject " + std::to_string(++tossed_);
    std::string b = std::string("01 Jan 24  00:00:00") + '\0' + "All" + '\0' + "Joe" + '\0' + subject + '\0';
    CurrentMessage.areaLineOffset = static_cast<uint16_t>(b.size());
    b += "AREA:TECH\r\x01MSGID: 2:250/1 " + std::to_string(tossed_) + "\rtext\r";
    std::memcpy(CurrentMessage.MessageBuffer, b.data(), b.size());
    CurrentMessage.textLength = static_cast<uint16_t>(b.size());
    ASSERT_FALSE(checkDuplicate(findArea("TECH")->dupeArea));
    confirmDupeEntry();
    afterForwardedMailSecured([this, n = tossed_] { lastSourceGone_ = n; });
    secureForwardedMailIfDue();
  }

  uint32_t nextEntryOnDisk() {
    const std::string raw = readFile("VORLAN.DUP");
    if (raw.size() < kDupeHeaderSize) return 0;
    return decodeDupeHeader(reinterpret_cast<const unsigned char*>(raw.data())).nextEntry;
  }

  TempDir dir_{true};
  int tossed_ = 0;
  int lastSourceGone_ = 0;
};

TEST_F(ForwardedMailTest, RingIsSavedEveryHundredEntriesButSourcesWaitForThePoint) {
  const std::string idsAtStart = readFile("VORLAN.MID");
  for (int i = 0; i < 100; ++i) toss();
  // Saved, as the ring always is, but nothing else: VORLAN.RUN takes the
  // ring back after a kill, and the sources are still there.
  EXPECT_EQ(nextEntryOnDisk(), dupeDatabase.header.nextEntry);
  EXPECT_EQ(lastSourceGone_, 0);
  EXPECT_EQ(readFile("VORLAN.MID"), idsAtStart);

  secureForwardedMail();
  EXPECT_EQ(lastSourceGone_, 100);
  std::vector<MessageIdRecord> records;
  ASSERT_TRUE(decodeMessageIds(readFile("VORLAN.MID"), kDupeEntryCount, records));
  EXPECT_EQ(records[dupeDatabase.header.nextEntry - 1].key, dupeDatabase.entries[dupeDatabase.header.nextEntry - 1].key);
}

TEST_F(ForwardedMailTest, APointComesBeforeTheRingTurnsOnceSinceTheLast) {
  int pointAt = 0;
  while (tossed_ < int{kDupeEntryCount} && pointAt == 0) {
    toss();
    if (lastSourceGone_ != 0) pointAt = tossed_;
  }
  EXPECT_GT(pointAt, 1000);  // where points came before the replaced entries were noted
  EXPECT_LE(pointAt, int{kDupeEntryCount - kEntriesKeptBeforeATurn});
  EXPECT_EQ(lastSourceGone_, pointAt);
}

// A run killed long after its point, with the ring saved many times since:
// the next run's undo takes out what was added and puts back every entry
// that replaced, so the ring is the point's again and its oldest messages
// are still known as duplicates.
TEST_F(ForwardedMailTest, AKilledRunsRingGoesBackWithTheEntriesItsSavesReplaced) {
  for (int i = 0; i < int{kDupeEntryCount} + 500; ++i) toss();  // a full ring, and more
  secureForwardedMail();
  const uint32_t atPoint = dupeRingCheck();
  const uint32_t nextAtPoint = dupeDatabase.header.nextEntry;
  const int lastBeforeKill = tossed_;
  for (int i = 0; i < 3000; ++i) toss();  // replaces the messages tossed 501st to 3,500th
  ASSERT_EQ(lastSourceGone_, lastBeforeKill) << "no point since";
  ASSERT_EQ(nextEntryOnDisk(), dupeDatabase.header.nextEntry);

  // Killed: nothing more is written. The next run:
  securedPoint.file.close();
  securedPoint.open = false;
  dupeDatabase.file.close();
  startDupeDatabase();
  ::testing::internal::CaptureStdout();
  loadDupeDatabase();
  loadMessageIds();
  ::testing::internal::GetCapturedStdout();
  startForwardedMail();
  undoKilledRun();
  EXPECT_EQ(dupeDatabase.header.nextEntry, nextAtPoint);
  EXPECT_EQ(dupeRingCheck(), atPoint);
  EXPECT_EQ(nextEntryOnDisk(), nextAtPoint);
  // The 600th message, replaced in the killed run, is known again.
  const uint32_t crc600 = [&] {
    tossed_ = 599;
    std::string b = std::string("01 Jan 24  00:00:00") + '\0' + "All" + '\0' + "Joe" + '\0' + "Subject 600" + '\0';
    CurrentMessage.areaLineOffset = static_cast<uint16_t>(b.size());
    b += "AREA:TECH\r";
    std::memcpy(CurrentMessage.MessageBuffer, b.data(), b.size());
    return messageCrc();
  }();
  EXPECT_TRUE(findEntry(crc600, findArea("TECH")->dupeArea));
}

TEST_F(ForwardedMailTest, WithoutAWholePointEverySaveIsAPoint) {
  // A failed write of VORLAN.RUN: no undo could take a saved ring back.
  securedPoint.broken = true;
  ASSERT_FALSE(securedPointHolds());
  for (int i = 0; i < 100; ++i) toss();
  EXPECT_EQ(nextEntryOnDisk(), dupeDatabase.header.nextEntry);
  EXPECT_EQ(lastSourceGone_, 100);
}

}  // namespace
}  // namespace vorlan::test
