// Where one tossed message goes, rule by rule: netmail, unknown area, SECURE,
// base full, duplicate, then stored and forwarded. Every case is built so
// that each later rule would divert the message as well, so that only the
// order of the rules decides where it ends up.
#include "inbound/echomail_tossing.h"

#include <gtest/gtest.h>

#include <string>

#include "common/current_message.h"
#include "common/run_summary.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "dupes/message_id_record.h"
#include "msgbase/message_base.h"
#include "outbound/packet_slots.h"
#include "platform/console.h"
#include "support/message_layout.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

const NetAddress kUplink{2, 250, 1, 0, ""};
const NetAddress kStranger{2, 250, 9, 0, ""};

struct TossCase {
  const char* rule;
  const char* text;      // the message text after its header strings
  NetAddress from;       // who sent the packet
  bool baseFull;         // no room left on any board
  bool tossedBefore;     // the same message came in once already
  const char* console;   // what the toss says about it
  size_t mail, hold, dup;  // messages set aside in MAILPATH, HOLDPATH, DUPPATH
  uint32_t stored, forwarded;
};

class TossDecisionTest : public test::ModuleTest {
 protected:
  void SetUp() override {
    for (const char* d : {"MAIL", "HOLD", "DUP", "TEMP", "BASE"}) test::makeDirs(dir_.file(d));
    settings.MAILPATH = dir_.file("MAIL/");
    settings.HOLDPATH = dir_.file("HOLD/");
    settings.DUPPATH = dir_.file("DUP/");
    settings.TEMPPATH = dir_.file("TEMP/");
    settings.QUICKBBSPATH = dir_.file("BASE/");
    settings.SECURE = true;
    options.dupesToDupPath = true;
    addAka(NetAddress{2, 250, 100, 0, ""});
    AreaRecord* stored = findOrAddArea("FIDO.TECH");
    stored->board = 1;
    AreaRecord* passThrough = findOrAddArea("PASS.THRU");
    for (AreaRecord* a : {stored, passThrough}) {
      addNodeToArea(kUplink, a);
      addNodeToArea(NetAddress{2, 250, 2, 0, ""}, a);
    }
    ASSERT_TRUE(allocateMessageBuffer(8192));
    startMessageBase();
    openMessageBase();
    ASSERT_TRUE(messageBaseOpen());
    loadDupeDatabase();
    loadMessageIds();
  }
  void TearDown() override { closeAllPackets(); }

  void toss(const std::string& subject, const std::string& text, const NetAddress& from) {
    resetCurrentMessage();
    test::layOutMessage("Joe", subject, text);
    CurrentMessage.origAddress = from;
    CurrentMessage.origNet = from.net;
    CurrentMessage.origNode = from.node;
    beginTossing();
    tossMessage();
  }
  size_t files(const char* d) const { return test::listDir(dir_.file(d)).size(); }
  static uint32_t storedOnTheBoard() {
    const auto it = runSummary.areas.find("FIDO.TECH");
    return it == runSummary.areas.end() ? 0 : it->second.stored;
  }

  test::TempDir dir_{true};
};

TEST_F(TossDecisionTest, EachRuleComesBeforeTheOnesAfterIt) {
  const TossCase cases[] = {
      {"netmail", "Hello\r", kStranger, true, true, "", 1, 0, 0, 0, 0},
      {"unknown area", "AREA:NO.SUCH\rHello\r", kStranger, true, true, "(area not found) ", 1, 0, 0, 0, 0},
      {"SECURE", "AREA:FIDO.TECH\rHello\r", kStranger, true, true, "(Security violation!) ", 0, 1, 0, 0, 0},
      {"base full", "AREA:FIDO.TECH\rHello\r", kUplink, true, true, "(message base full) ", 1, 0, 0, 0, 0},
      {"duplicate", "AREA:FIDO.TECH\rHello\r", kUplink, false, true, "(duplicate message) ", 0, 0, 1, 0, 0},
      {"store and forward", "AREA:FIDO.TECH\rHello\r", kUplink, false, false, "", 0, 0, 0, 1, 1},
      // A full base holds back only the areas that have a board.
      {"forward only", "AREA:PASS.THRU\rHello\r", kUplink, true, false, "", 0, 0, 0, 0, 1},
  };
  int n = 0;
  for (const TossCase& c : cases) {
    SCOPED_TRACE(c.rule);
    // Each case its own message (duplicates are told by their header), so
    // that no case is another's duplicate.
    const std::string subject = "Case " + std::to_string(++n);
    messageBase.info.highMessage = 0;
    if (c.tossedBefore) toss(subject, c.text, kUplink);
    messageBase.info.highMessage = c.baseFull ? kHighestMessageNumber : 0;
    const size_t mail = files("MAIL"), hold = files("HOLD"), dup = files("DUP");
    const uint32_t stored = storedOnTheBoard(), forwarded = runSummary.forwarded;
    ::testing::internal::CaptureStdout();
    toss(subject, c.text, c.from);
    platform::consoleFlush();
    const std::string console = ::testing::internal::GetCapturedStdout();
    if (*c.console != '\0') {
      EXPECT_NE(console.find(c.console), std::string::npos) << console;
    }
    EXPECT_EQ(files("MAIL") - mail, c.mail);
    EXPECT_EQ(files("HOLD") - hold, c.hold);
    EXPECT_EQ(files("DUP") - dup, c.dup);
    EXPECT_EQ(storedOnTheBoard() - stored, c.stored);
    EXPECT_EQ(runSummary.forwarded - forwarded, c.forwarded);
    EXPECT_FALSE(tossingFailed());
  }
}

}  // namespace
}  // namespace vorlan
