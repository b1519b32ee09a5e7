/*
 * Runs area lines through the whole configuration reader and checks the resulting tables. The
 * configure call writes a control file and an areas file, reads both and returns the console
 * output, so an empty result also proves that nothing was warned about.
 */
#include "config/areas_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_test_fixture.h"

namespace vorlan {
namespace {

using test::ConfigTest;

std::vector<std::string> nodesOf(const AreaRecord& area) {
  std::vector<std::string> out;
  for (const NodeRecord* n : area.nodes) out.push_back(fullAddress(n->address));
  return out;
}

using Nodes = std::vector<std::string>;

TEST_F(ConfigTest, AreaLinesTakeBoardTagAndInheritingAddresses) {
  struct Case {
    const char* line;
    const char* tag;
    uint16_t board;
    Nodes nodes;
  } cases[] = {
      {"5 LOCAL.CHAT 1:2/3 4 2:5/6 7", "LOCAL.CHAT", 5, {"1:2/3", "1:2/4", "2:5/6", "2:5/7"}},
      {"5 local.chat 2:5/6 1:2/3", "LOCAL.CHAT", 5, {"1:2/3", "2:5/6"}},
      {"0 PASS.ME 1:2/3", "PASS.ME", 0, {"1:2/3"}},
      {"X PASS.ME 1:2/3", "PASS.ME", 0, {"1:2/3"}},
      {"\t 9\tTABS\t1:2/3.4 .5", "TABS", 9, {"1:2/0.5", "1:2/3.4"}},
      {"65537 WRAP", "WRAP", 1, {}},
      {"12", "", 12, {}},
      {"1 ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRS", 1, {}},
  };
  for (const auto& c : cases) {
    // The cases share one test, and without this the areas of earlier cases would still be in the
    // table.
    resetTables();
    EXPECT_EQ(configure("AKA 1:2/3\r\n", std::string(c.line) + "\r\n"), "") << c.line;
    // Must stop the test on failure, because the next lines index the first area.
    ASSERT_EQ(tables.areas.size(), 1u) << c.line;
    EXPECT_EQ(tables.areas[0]->tag, c.tag) << c.line;
    EXPECT_EQ(tables.areas[0]->board, c.board) << c.line;
    EXPECT_EQ(nodesOf(*tables.areas[0]), c.nodes) << c.line;
  }
}

TEST_F(ConfigTest, AreasFileCommentsAndEmptyLines) {
  EXPECT_EQ(configure("AKA 1:2/3\r\n", "; comment\r\n   ;indented\r\n\r\n \t \r\n-1 DASH\r\n*\r\n"),
            "");
  // Only ";" marks a comment here: the "-1" and "*" lines are areas.
  ASSERT_EQ(tables.areas.size(), 2u);
  // The area without a tag comes first although its line came last: the table is in tag order, not
  // file order.
  EXPECT_EQ(tables.areas[0]->tag, "");
  EXPECT_EQ(tables.areas[0]->board, 0);  // "*" is no number
  EXPECT_EQ(tables.areas[1]->tag, "DASH");
  EXPECT_EQ(tables.areas[1]->board, 65535);
}

TEST_F(ConfigTest, RepeatedAreaAndNodeWarnAndMerge) {
  // In the second line "3" inherits 1:2 from the address before it and so repeats 1:2/3. The
  // repeated tag reuses the record, and its later board 7 replaces 5.
  std::string out = configure("AKA 1:2/3\r\n", "5 A 1:2/3\r\n7 A 1:2/4 3\r\n");
  EXPECT_EQ(out,
            "*** Duplicate area name specified:  A ***\r\n"
            "*** Node 1:2/3 already listed for A ***\r\n");
  ASSERT_EQ(tables.areas.size(), 1u);
  EXPECT_EQ(tables.areas[0]->board, 7);
  EXPECT_EQ(nodesOf(*tables.areas[0]), (Nodes{"1:2/3", "1:2/4"}));
}

TEST_F(ConfigTest, SameNodeInTwoAreasIsOneRecord) {
  configure("AKA 1:2/3\r\nATTR 1:2/9 HOLD\r\n", "1 A 1:2/9\r\n2 B 1:2/9\r\n");
  ASSERT_EQ(tables.areas.size(), 2u);
  // Compares pointers: both areas must refer to the same record, so that what ATTR set on the node
  // is seen from either area.
  EXPECT_EQ(tables.areas[0]->nodes[0], tables.areas[1]->nodes[0]);
  EXPECT_EQ(tables.areas[1]->nodes[0]->attachAttribute, 0x0391);
}

TEST_F(ConfigTest, PointNetAddressesBecomePointsOfTheOwnAddress) {
  // With point net 999, 1:999/4 becomes point 4 of 1:2/3. The following "5" inherits from the
  // converted address, giving 1:2/5 and not 1:999/5.
  configure("AKA 1:2/3\r\nPOINTNET 999\r\n", "5 A 1:999/4 5\r\n");
  ASSERT_EQ(tables.areas.size(), 1u);
  EXPECT_EQ(nodesOf(*tables.areas[0]), (Nodes{"1:2/3.4", "1:2/5"}));
}

TEST_F(ConfigTest, EmptyAreasFileLeavesTheControlFileAreas) {
  configure("AKA 1:2/3\r\nAREA 1 ONLY\r\n", "");
  ASSERT_EQ(tables.areas.size(), 1u);
  EXPECT_EQ(tables.areas[0]->tag, "ONLY");
}

}  // namespace
}  // namespace vorlan
