/*
 * Checks the purge plan, the reading of rule lines and the renumbering of what is kept, on small
 * sets of headers built in memory. Headers come from message() and rules from rules(), which sends
 * text lines through applyRulesLine, so the plan tests run the parser as well. The date is fixed
 * at 30 June 2024 and passed in, so the results do not depend on the clock.
 */
#include "pack/purge_plan.h"

#include <gtest/gtest.h>

#include "pack/base_writer.h"
#include "pack/purge_rules.h"

namespace vorlan::pack {
namespace {

const int32_t kToday = dayNumber(2024, 6, 30);

MessageFacts message(int16_t number, uint8_t board, const char* date, uint8_t attributes = 0,
                     uint8_t netAttributes = 0) {
  MessageFacts m;
  m.record = static_cast<uint32_t>(number - 1);
  m.number = number;
  m.board = board;
  m.posted = postedDay(date);
  m.attributes = attributes;
  m.netAttributes = netAttributes;
  return m;
}

PurgeRules rules(const std::vector<std::string>& lines) {
  PurgeRules r;
  for (const std::string& line : lines) {
    std::string error;
    // FIDO.TECH is on board 1 and no other tag has a board; the tests below rely on this when they
    // mix tags and numbers.
    EXPECT_TRUE(applyRulesLine(line, r, [](const std::string& tag) { return tag == "FIDO.TECH" ? 1 : 0; }, &error))
        << line << ": " << error;
  }
  return r;
}

std::vector<int16_t> kept(const std::vector<MessageFacts>& ms, const PurgePlan& plan) {
  std::vector<int16_t> out;
  for (size_t i = 0; i < ms.size(); ++i) {
    if (plan.keep[i]) out.push_back(ms[i].number);
  }
  return out;
}

TEST(PostedDay, ReadsTheHeaderDateAndRefusesPlaceholders) {
  EXPECT_EQ(postedDay("06-30-24"), kToday);
  EXPECT_EQ(postedDay("12-31-99"), dayNumber(1999, 12, 31));
  EXPECT_EQ(postedDay(" 3-01-24"), dayNumber(2024, 3, 1));
  EXPECT_EQ(dayNumber(2024, 3, 1) - dayNumber(2024, 2, 28), 2) << "leap day counted";
  // The question marks are split into short literals because two of them before a minus sign would
  // form a trigraph, which older C++ standards turn into a tilde.
  for (const char* bad : {"?" "?-?" "?-?" "?", "13-01-24", "06/30/24", "6-30-24", ""}) {
    EXPECT_EQ(postedDay(bad), kUnknownDay) << bad;
  }
}

// On board 1, message 3 is deleted and 1 goes by age, which leaves 2, 4, 5 and 6. KEEP 2 then puts
// the first two in question: 2 waits and stays, 4 goes.
TEST(PurgePlan, AgeThenCountOldestFirstAndWaitingMailStays) {
  const uint8_t local = kAttrLocal | kAttrEchoWaiting;
  const std::vector<MessageFacts> ms = {
      message(1, 1, "01-01-24"),                  // too old
      message(2, 1, "01-02-24", local),           // too old, but waits to be exported
      message(3, 1, "06-01-24", kAttrDeleted),    // deleted
      message(4, 1, "06-10-24"),                  // not one of the newest two: too many
      message(5, 1, "?" "?-?" "?-?" "?"),                  // no age: one of the newest two
      message(6, 1, "06-20-24"),
      message(7, 2, "01-01-24", local, kNetAttrSent),  // exported already: may go
      message(8, 2, "06-29-24"),
  };
  const PurgePlan plan = planPurge(ms, rules({"DEFAULT DAYS 30", "FIDO.TECH KEEP 2"}), kToday, true);
  EXPECT_EQ(kept(ms, plan), (std::vector<int16_t>{2, 5, 6, 8}));
  const BoardFigures& b1 = plan.boards[1];
  EXPECT_EQ(b1.before, 6u);
  EXPECT_EQ(b1.deleted, 1u);
  EXPECT_EQ(b1.tooOld, 1u);
  EXPECT_EQ(b1.tooMany, 1u);
  EXPECT_EQ(b1.waiting, 1u);
  // 6 before, less 1 deleted, 1 too old and 1 too many; the waiting one is not taken off.
  EXPECT_EQ(b1.after(), 3u);
  EXPECT_EQ(plan.boards[2].tooOld, 1u);

  // The same rules with purge false: 1, 4 and 7 come back, while 3 stays out because it is marked
  // deleted.
  const PurgePlan packOnly = planPurge(ms, rules({"DEFAULT DAYS 30", "FIDO.TECH KEEP 2"}), kToday, false);
  EXPECT_EQ(kept(ms, packOnly), (std::vector<int16_t>{1, 2, 4, 5, 6, 7, 8})) << "only the deleted go";
}

// Both old messages are listed, but the deleted mark is looked at first, so 2 goes while 1
// outlives both limits.
TEST(PurgePlan, ListedSlotsAreNeverPurgedUnlessDeleted) {
  std::vector<MessageFacts> ms = {message(1, 1, "01-01-20"), message(2, 1, "01-01-20", kAttrDeleted),
                                  message(3, 1, "06-29-24")};
  ms[0].listed = ms[1].listed = true;
  const PurgePlan plan = planPurge(ms, rules({"1 KEEP 1 DAYS 5"}), kToday, true);
  EXPECT_EQ(kept(ms, plan), (std::vector<int16_t>{1, 3}));
}

TEST(PurgeRules, BoardLinesTakeWhatTheyDoNotNameFromDefault) {
  // Board 7's line comes before DEFAULT and still gets its KEEP 500, since the two are joined in
  // forBoard() and not while reading.
  const PurgeRules r = rules({"; comment", "  ", "7 DAYS 0", "DEFAULT KEEP 500 DAYS 60", "fido.tech keep 1000 ; big"});
  EXPECT_EQ(r.forBoard(1).keep, 1000u);
  EXPECT_EQ(r.forBoard(1).days, 60u);
  EXPECT_EQ(r.forBoard(7).keep, 500u);
  EXPECT_EQ(r.forBoard(7).days, 0u) << "0 lifts the limit";
  EXPECT_EQ(r.forBoard(2).keep, 500u);
  PurgeRules o = r;
  o.override(2, PurgeLimits{uint32_t{5}, std::nullopt});
  EXPECT_EQ(o.forBoard(2).keep, 5u);
  EXPECT_EQ(o.forBoard(1).keep, 1000u);
  // Board 0 reaches each board's own limits too, so it replaces the DAYS 0 of board 7, which a
  // change to the fallback alone would not do.
  o.override(0, PurgeLimits{std::nullopt, uint32_t{3}});
  EXPECT_EQ(o.forBoard(1).days, 3u);
  EXPECT_EQ(o.forBoard(7).days, 3u);
  EXPECT_FALSE(PurgeRules{}.forBoard(1).purges());
}

TEST(PurgeRules, LinesThatCouldDeleteTheWrongMailAreRefused) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"1 KEEP", "KEEP needs a number"},      {"1 KEEP ten", "KEEP needs a number"},
      {"1 KEEP -5", "KEEP needs a number"},   {"1 PURGE 5", "unknown word \"PURGE\""},
      {"201 KEEP 5", "neither a board"},      {"0 KEEP 5", "neither a board"},
      {"FIDO.CHAT KEEP 5", "neither a board"}, {"1", "names no limit"},
      {"1 DAYS $10", "DAYS needs a number"},
  };
  for (const Case& c : cases) {
    PurgeRules r;
    std::string error;
    // The lookup gives 0 for every tag, so FIDO.CHAT fails as an area without a board, while 201
    // and 0 fail as numbers out of range.
    EXPECT_FALSE(applyRulesLine(c.line, r, [](const std::string&) { return 0; }, &error)) << c.line;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
  }
}

TEST(Renumbering, PointersKeepWhatWasReadAndWhatWasNot) {
  BaseImage image;
  for (int16_t n : {3, 5, 8, 9, 12}) image.messages.push_back(message(n, 1, "06-01-24"));
  PurgePlan plan;
  plan.keep = {true, false, true, true, true};  // #5 purged
  const std::vector<uint32_t> order = keptOrder(image, plan);
  const std::vector<uint16_t> renumbered = newNumbers(image, order, false);
  EXPECT_EQ(renumbered[3], 1);
  EXPECT_EQ(renumbered[5], 0);
  EXPECT_EQ(renumbered[8], 2);
  EXPECT_EQ(renumbered[12], 4);
  const std::vector<uint16_t> map = pointerMap(renumbered);
  // A pointer moves to the new number of the nearest kept message at or below it: 7 falls back to
  // old 3, now 1, and 11 to old 9, now 3. Below the first kept message it becomes 0, and 40000,
  // above the last, becomes 4.
  struct { uint16_t old, moved; } cases[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {7, 1}, {8, 2}, {11, 3}, {12, 4}, {40000, 4}};
  for (const auto& c : cases) EXPECT_EQ(movedPointer(map, c.old), c.moved) << c.old;
  EXPECT_EQ(newNumbers(image, order, true)[8], 8) << "--keep-numbers";
}

}  // namespace
}  // namespace vorlan::pack
