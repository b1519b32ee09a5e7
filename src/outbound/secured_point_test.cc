#include "outbound/secured_point.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlan::test {
namespace {

SecuredPoint samplePoint() {
  SecuredPoint p;
  p.generation = 7;
  p.ringInUse = true;
  p.ringNextEntry = 10920;
  p.packets = {{"58c34803.pkt", 1234}, {"58c34804.pkt", 60}};
  return p;
}

// What a kill can leave of the file: the point record is taken only whole,
// the records behind it as far as they are whole and of its generation.
TEST(SecuredPointTest, RecordsAreTakenAsFarAsTheyAreWholeAndOfThePoint) {
  const SecuredPoint p = samplePoint();
  const BegunMessage m1{5, 40, 123, 3, 0xDEADBEEF}, m2{6, 43, 124, 200, 1};
  const std::string point = encodePointRecord(p);
  const std::string begun1 = encodeBegunRecord(7, m1), begun2 = encodeBegunRecord(7, m2);
  const std::string created = encodeCreatedRecord(7, "58c34805.pkt");
  struct Case {
    const char* what;
    std::string raw;
    bool whole;
    size_t begun, created;
  } cases[] = {
      {"all whole", point + begun1 + created + begun2, true, 2, 1},
      {"the last record cut short", point + begun1 + created + begun2.substr(0, 9), true, 1, 1},
      {"a record of the older point behind", point + begun1 + encodeBegunRecord(6, m2), true, 1, 0},
      {"a record with a wrong check", point + begun1.substr(0, 6) + "x" + begun1.substr(7), true, 0, 0},
      {"the point record cut short", point.substr(0, point.size() - 1), false, 0, 0},
      {"not this file at all", std::string(64, 'x'), false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SecuredPoint d;
    ASSERT_EQ(decodeSecuredPoint(c.raw, &d), c.whole);
    EXPECT_EQ(d.begun.size(), c.begun);
    EXPECT_EQ(d.created.size(), c.created);
    if (!c.whole) continue;
    EXPECT_EQ(d.generation, 7u);
    EXPECT_TRUE(d.ringInUse);
    EXPECT_EQ(d.ringNextEntry, 10920u);
    ASSERT_EQ(d.packets.size(), 2u);
    EXPECT_EQ(d.packets[1].name, "58c34804.pkt");
    EXPECT_EQ(d.packets[0].length, 1234u);
    if (c.begun == 2) {
      EXPECT_EQ(d.begun[1].headerRecord, 6u);
      EXPECT_EQ(d.begun[1].startBlock, 43u);
      EXPECT_EQ(d.begun[1].number, 124);
      EXPECT_EQ(d.begun[1].board, 200);
      EXPECT_EQ(d.begun[0].identity, 0xDEADBEEFu);
      EXPECT_EQ(d.created[0], "58c34805.pkt");
    }
  }
}

// The ring's replaced entries come in records from a place on: one noted
// again after a failed save stands over the first, and a gap ends them.
TEST(SecuredPointTest, ReplacedEntriesAreTakenInOrderAndANoteAgainStands) {
  const DupeEntry a{0x01000001, 0}, b{0x01000002, 3}, c{0x01000003, 0}, x{0x02000004, 9}, y{0x02000005, 0};
  const DupeEntry ab[] = {a, b}, xy[] = {x, y};
  const std::string raw = encodePointRecord(samplePoint()) + encodeReplacedRecord(7, 0, ab, 2) +
                          encodeReplacedRecord(7, 2, &c, 1) + encodeReplacedRecord(7, 1, xy, 2) +
                          encodeReplacedRecord(7, 5, &a, 1) + encodeReplacedRecord(7, 3, &c, 1);
  SecuredPoint d;
  ASSERT_TRUE(decodeSecuredPoint(raw, &d));
  EXPECT_TRUE(d.ringChecked);
  ASSERT_EQ(d.replaced.size(), 3u);
  EXPECT_EQ(d.replaced[0].key, a.key);
  EXPECT_EQ(d.replaced[1].key, x.key);
  EXPECT_EQ(d.replaced[1].link, 9u);
  EXPECT_EQ(d.replaced[2].key, y.key);
}

}  // namespace
}  // namespace vorlan::test
