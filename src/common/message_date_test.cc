/*
 * Runs date texts through parseMessageDate and checks the field and upper-case helpers of the text
 * formats. parseMessageDate also changes its input, so each case compares three strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/current_message.h"
#include "formats/text_fields.h"

namespace vorlan {
namespace {

TEST(ParseMessageDate, Texts) {
  struct Case {
    const char* text;
    const char* date;
    const char* time;
    const char* upper;
  } cases[] = {
      {"01 Jan 86  02:34:56", "01-01-86", "02:34", "01 JAN 86  02:34:56"},
      {"Mon  1 Jan 86 02:34", "01- 1-86", "02:34", "MON  1 JAN 86 02:34"},
      {"24 dec 99  23:59:59", "12-24-99", "23:59", "24 DEC 99  23:59:59"},
      {"no date here", "?\?-?\?-?\?", "?\?:?\?", "NO DATE HERE"},
      {"", "?\?-?\?-?\?", "?\?:?\?", ""},
      // Pieces that would lie outside the text keep their width as "?".
      {"JAN", "01-?\?-?\?", "?\?:?\?", "JAN"},
      {"1:", "?\?-?\?-?\?", "?1:??", "1:"},
      // Months are tried in calendar order, not by position.
      {"05 Mar 93 FEB", "02-93-?\?", "?\?:?\?", "05 MAR 93 FEB"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, because the text is upper-cased in place. In "Mon  1 Jan 86
    // 02:34" the month is at 7, so the day is bytes 4 and 5, " 1", and keeps its blank.
    std::string text = c.text, date, time;
    parseMessageDate(text, date, time);
    EXPECT_EQ(date, c.date) << c.text;
    EXPECT_EQ(time, c.time) << c.text;
    EXPECT_EQ(text, c.upper) << c.text;
  }
}

TEST(TextFields, FieldToStringStopsAtNulOrWidth) {
  const unsigned char field[] = {'A', 'B', 'C', 0, 'D'};
  EXPECT_EQ(fieldToString(field, 5), "ABC");
  EXPECT_EQ(fieldToString(field, 2), "AB");
  // No NUL in the field, so only the width ends the read.
  const unsigned char full[] = {'X', 'Y'};
  EXPECT_EQ(fieldToString(full, 2), "XY");
}

TEST(TextFields, UpperCaseTouchesAsciiLettersOnly) {
  // The backquote and the opening brace are the ASCII neighbours of a and z, so they catch a range
  // that is off by one.
  std::string s = "az AZ 09 \xe4\xfc{}`";
  upperCase(s);
  EXPECT_EQ(s, "AZ AZ 09 \xe4\xfc{}`");
  EXPECT_EQ(upperCased("fidonet.Echo"), "FIDONET.ECHO");
}

}  // namespace
}  // namespace vorlan
