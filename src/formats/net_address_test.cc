/*
 * Table-driven tests of the number reader, the check of written addresses, the full and relative
 * text forms and the address order, with one test of lowerCase from the text fields. Each table
 * row holds an input and its expected result, and most loops print the input or the expected text
 * on failure, so that the failing row can be told. A new rule is best added as a row beside the
 * one it borders on.
 */
#include "formats/net_address.h"

#include <gtest/gtest.h>

#include "formats/text_fields.h"
#include "support/net_addresses.h"

namespace vorlan {
namespace {

using test::addr;
using test::show;

// The rows sit in pairs around the limits: 2147483647 is read and 2147483648 is not, -2147483648
// is read and -2147483649 is not, $FFFFFFFF is -1 and $100000000 is refused. A tab is not a blank,
// and a blank after the digits spoils the number.
TEST(ParseNumberTest, BlanksSignDecimalHexAndZeroForAnythingElse) {
  struct Case {
    const char* text;
    int32_t value;
    bool valid;
  } cases[] = {
      {"12", 12, true},          {"   12", 12, true},        {"+5", 5, true},
      {"-1", -1, true},          {"$FF", 255, true},         {"$ff", 255, true},
      {"-$10", -16, true},       {"+$7fffFFFF", 0x7FFFFFFF, true},
      {"2147483647", 2147483647, true},
      {"-2147483648", INT32_MIN, true},
      {"$FFFFFFFF", -1, true},   {"0", 0, true},             {"007", 7, true},
      {"", 0, false},            {"   ", 0, false},          {"-", 0, false},
      {"$", 0, false},           {"12a", 0, false},          {"1 2", 0, false},
      {"12 ", 0, false},         {"$G", 0, false},           {"FF", 0, false},
      {"2147483648", 0, false},  {"-2147483649", 0, false},  {"4294967296", 0, false},
      {"$100000000", 0, false},  {"99999999999999999999", 0, false},
      {"\t1", 0, false},         {"$-1", 0, false},          {"--1", 0, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of what is expected, so a parseNumber that never wrote the flag would
    // fail the row.
    bool valid = !c.valid;
    EXPECT_EQ(parseNumber(c.text, &valid), c.value) << '"' << c.text << '"';
    EXPECT_EQ(valid, c.valid) << '"' << c.text << '"';
  }
}

// "2:250.10" appears with both values of netFromBefore, because an earlier address must not supply
// the net once a zone is written. "$FA/1" is refused although parseNumber reads hex.
TEST(AddressReadsAsWrittenTest, MalformedTextsAreTold) {
  struct Case {
    const char* text;
    bool netFromBefore;
    bool reads;
  } cases[] = {
      {"2:250/10", false, true},     {"250/10", false, true},     {"2:250/10.5", false, true},
      {"2:250/10@FIDONET", false, true},                          {"11", true, true},
      {"11.1", true, true},          {"2:250.10", false, false},  {"2:250.10", true, false},
      {"2:250-1", false, false},     {"10", false, false},        {"2:250/", false, false},
      {".5", true, false},           {"2:250/1@", false, false},  {"1:2/3@LONGDOMAIN", false, false},
      {"1:2/70000", false, false},   {"$FA/1", false, false},     {"1:2/3.x", false, false},
      {"", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(addressReadsAsWritten(c.text, c.netFromBefore), c.reads)
        << c.text << (c.netFromBefore ? " after an address" : "");
  }
}

// The address a has point 0 and shows no ".0" even with the point switch on; p shows its point
// only when asked.
TEST(FormatAddressTest, Switches) {
  const NetAddress a = addr(1, 2, 3, 0, "fidonet");
  const NetAddress p = addr(1, 2, 3, 4, "fidonet");
  struct Case {
    const NetAddress* a;
    bool zone, point, domain;
    const char* expected;
  } cases[] = {
      {&a, true, true, true, "1:2/3@fidonet"}, {&a, false, false, false, "2/3"},
      {&p, true, true, true, "1:2/3.4@fidonet"}, {&p, true, false, true, "1:2/3@fidonet"},
      {&p, false, true, false, "2/3.4"}, {&p, true, true, false, "1:2/3.4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatAddress(*c.a, c.zone, c.point, c.domain), c.expected) << c.expected;
  }
  // Both numbers are above 32767 and would come out negative if they passed through a signed
  // 16-bit type. The empty domain leaves no '@'.
  EXPECT_EQ(fullAddress(addr(65535, 40000, 0)), "65535:40000/0") << "numbers are unsigned";
}

TEST(FormatRelativeTest, ShortestFormTheReaderCanExpand) {
  // Every row is written relative to 1:2/3@fidonet. The same address again still gives "3", as the
  // node is never left out, and an empty domain counts as a change, giving the full form without
  // an '@'.
  const NetAddress prev = addr(1, 2, 3, 0, "fidonet");
  struct Case {
    NetAddress a;
    bool full;
    const char* expected;
  } cases[] = {
      {addr(1, 2, 4, 0, "fidonet"), false, "4"},
      {addr(1, 5, 4, 0, "fidonet"), false, "5/4"},
      {addr(2, 2, 4, 0, "fidonet"), false, "4"},
      {addr(2, 2, 4, 0, "fidonet"), true, "2:2/4"},
      {addr(1, 2, 4, 7, "fidonet"), false, "4.7"},
      {addr(1, 2, 3, 0, "fidonet"), true, "3"},
      {addr(1, 9, 4, 0, "fidonet"), true, "9/4"},
      {addr(1, 2, 4, 0, "othernet"), true, "1:2/4@othernet"},
      {addr(1, 2, 4, 0, "othernet"), false, "4"},
      {addr(1, 2, 4, 0, ""), true, "1:2/4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatRelative(prev, c.a, c.full), c.expected) << c.expected;
  }
}

TEST(AddressOrderTest, DomainFirstThenNumbersUnsigned) {
  // Each entry must sort before the next. The first has high numbers but an empty domain,
  // "FIDONET" precedes "fido" because capitals have lower byte values, and zone 40000 comes last
  // only if zones compare unsigned.
  std::vector<NetAddress> sorted{
      addr(9, 9, 9, 9, ""),          addr(1, 1, 1, 0, "FIDONET"), addr(1, 1, 1, 0, "fido"),
      addr(1, 1, 1, 0, "fidonet"),   addr(2, 1, 1, 0, "fidonet"), addr(2, 1, 2, 0, "fidonet"),
      addr(2, 1, 2, 1, "fidonet"),   addr(2, 2, 0, 0, "fidonet"), addr(40000, 0, 0, 0, "fidonet"),
  };
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    // Both directions are checked, so an order that called two neighbours equal, or each less than
    // the other, would fail.
    EXPECT_TRUE(addressLess(sorted[i], sorted[i + 1])) << show(sorted[i]);
    EXPECT_FALSE(addressLess(sorted[i + 1], sorted[i])) << show(sorted[i]);
    EXPECT_FALSE(sameAddress(sorted[i], sorted[i + 1]));
  }
  EXPECT_EQ(compareAddress(addr(1, 2, 3, 4, "x"), addr(1, 2, 3, 4, "x")), 0);
  EXPECT_TRUE(sameAddress(addr(1, 2, 3, 4, "x"), addr(1, 2, 3, 4, "x")));
  EXPECT_TRUE(addressLess(addr(1, 1, 1, 0, "a\x7f"), addr(1, 1, 1, 0, "a\x80")))
      << "bytes compare unsigned";
}

TEST(LowerCaseTest, AsciiLettersOnly) {
  // The byte 0xC4 lies outside ASCII and '@' directly before 'A', so both must stay.
  std::string s = "FidoNET-\xC4Z@";
  lowerCase(s);
  EXPECT_EQ(s, "fidonet-\xC4z@");
}

}  // namespace
}  // namespace vorlan
