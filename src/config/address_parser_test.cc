#include "config/address_parser.h"

#include <gtest/gtest.h>

#include "config/tables.h"
#include "support/module_test.h"
#include "support/net_addresses.h"

namespace vorlan {
namespace {

using test::addr;
using test::show;

class ParseAddressTest : public test::ModuleTest {
 protected:
  void SetUp() override {
    addZone(1, "fidonet");
    addZone(2, "fidonet");
    addZone(3, "othernet");
  }
};

TEST_F(ParseAddressTest, ShortFormsTakeWhatTheyOmitFromTheDefault) {
  const NetAddress d = addr(1, 10, 20, 30, "fidonet");
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"2:250/100.5@othernet", "2:250/100.5@othernet"},
      {"2:250/100", "2:250/100@fidonet"},  // the default's domain is registered for zone 2
      {"3:250/100", "3:250/100@othernet"},  // it is not for zone 3: zone 3's
      {"250/100", "1:250/100@fidonet"},
      {"100", "1:10/100@fidonet"},
      {"100.5", "1:10/100.5@fidonet"},
      {".5", "1:10/0.5@fidonet"},
      {"", "1:10/0@fidonet"},
      {"3:", "3:10/0@othernet"},
      {"abc", "1:10/0@fidonet"},
      {"1:2/3.4@FIDONET", "1:2/3.4@fidonet"},
      {"1:2/3@averyveryLongName", "1:2/3@averyver"},
      {"1:2/3@", "1:2/3@fidonet"},  // an empty domain is completed
      {"1:-1/65536", "1:65535/0@fidonet"},  // numbers are kept modulo 65536
      {"1:2/65537.$10", "1:2/1.16@fidonet"},
      {"2:3/4@unknown", "2:3/4@unknown"},  // a domain "@" names is kept
      {"9:1/1", "9:1/1@fidonet"},  // an unknown zone: the first record's domain
      {"1:2/3.4.5", "1:2/3@fidonet"},  // "4.5" is no number
      {" 1: 2/ 3", "1:2/3@fidonet"},   // blanks before a number are skipped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(parseAddress(c.text, d)), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(ParseAddressTest, EmptyTextWithZeroDefault) {
  EXPECT_EQ(show(parseAddress("", addr(1, 0, 0))), "1:0/0@fidonet");
}

using ParseAddressEmptyTableTest = test::ModuleTest;

TEST_F(ParseAddressEmptyTableTest, NoZonesMeansNoDomain) {
  EXPECT_EQ(show(parseAddress("2:3/4", addr(1, 0, 0))), "2:3/4");
  EXPECT_EQ(show(parseAddress("2:3/4@Net", addr(1, 0, 0))), "2:3/4@net");
}

}  // namespace
}  // namespace vorlan
