/*
 * Runs ftsDateText over a table of header fields and compares the whole result, so blanks,
 * placeholders, short fields and control bytes are each pinned to an exact text.
 */
#include "scan/fts_date.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vorlan {
namespace {

struct DateCase {
  const char* name;
  std::string postDate;
  std::string postTime;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and names the failing case with it.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class FtsDateTextTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(FtsDateTextTest, MakesTheFtsForm) {
  const DateCase& c = GetParam();
  std::string text = ftsDateText(c.postDate, c.postTime);
  EXPECT_EQ(text, c.expected);
  // Holds the table to the fixed length too: a mistyped 18-character expected text that matched
  // would still fail here.
  EXPECT_EQ(text.size(), 19u);
}

// Strings with a NUL inside are built with an explicit length, since a plain literal would end at
// the NUL. The case name becomes part of the test name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FtsDateTextTest,
    ::testing::Values(
        DateCase{"plain", "01-05-94", "09:03", "05 Jan 94  09:03:00"},
        DateCase{"blank_hour_becomes_zero", "01-05-94", " 9:03", "05 Jan 94  09:03:00"},
        DateCase{"every_blank_rule", "12- 5- 4", " 9: 3", "05 Dec 04  09:03:00"},
        DateCase{"second_digit_blank_stays", "06-1 -94", "1 :3 ", "1  Jun 94  1 :3 :00"},
        DateCase{"month_written_with_blank", " 3-22-26", "14:13", "22 Mar 26  14:13:00"},
        DateCase{"editor_fixture", "12-22-26", "14:14", "22 Dec 26  14:14:00"},
        DateCase{"placeholder_month", "?\?-?\?-?\?", "?\?:?\?", "?\? Jan ?\?  ?\?:?\?:00"},
        DateCase{"month_zero", "00-10-93", "10:00", "10 Jan 93  10:00:00"},
        DateCase{"month_thirteen", "13-10-93", "10:00", "10 Jan 93  10:00:00"},
        DateCase{"short_time_right_aligned", "02-28-99", "9:03", "28 Feb 99  09:03:00"},
        DateCase{"empty_fields", "", "", "0  Jan 0   0  0 :00"},
        DateCase{"nul_and_control_bytes", std::string("07-\0\x01-9\0", 8),
                 std::string("1\0:4\r", 5), "0  Jul 9   1 :4 :00"}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vorlan
