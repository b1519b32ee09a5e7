/*
 * Checks which node routeFor picks to carry a message, by running it against a small configuration
 * set up in each test. Each destination goes through parseAddress and gets its zone's domain
 * before the lookup, and the chosen node is compared as formatted text. The first test covers the
 * order of the rules, the second what happens with no ROUTE line at all.
 */
#include "outbound/netmail_out.h"

#include <gtest/gtest.h>

#include <string>

#include "config/address_parser.h"
#include "config/config_test_fixture.h"

namespace vorlan {
namespace {

using test::ConfigTest;

TEST_F(ConfigTest, NetmailRoutesLinksFirstThenRouteLinesThenTheBossOfAPoint) {
  configure("ZONE 2 fidonet\r\nDOMAIN fidonet 2:250/100\r\nTEMPPATH TEMP/\r\n"
            "ATTR 2:250/2\r\nATTR 2:250/7\r\nROUTE 2:250/2.5 2:250/9\r\nROUTE 3:* 2:250/2\r\n"
            "ROUTE 2:* 2:250/7\r\n");
  struct Case {
    const char* destination;
    const char* via;  // empty: no route
  } cases[] = {
      {"2:250/2", "2:250/2"},    // a link of the configuration itself
      {"2:250/2.5", "2:250/9"},  // the first matching ROUTE line
      {"2:250/2.6", "2:250/7"},  // ROUTE 2:* before the boss
      {"3:633/1", "2:250/2"},
      {"2:5020/52", "2:250/7"},
      {"4:1/1", ""},
  };
  for (const Case& c : cases) {
    NetAddress d = parseAddress(c.destination, NetAddress());
    d.domain = domainOfZone(d.zone);
    NetAddress via;
    const bool routed = routeFor(d, via);
    EXPECT_EQ(routed, *c.via != '\0') << c.destination;
    if (routed) {
      EXPECT_EQ(formatAddress(via, true, true, false), c.via) << c.destination;
    }
  }
}

TEST_F(ConfigTest, WithoutARoutePointMailGoesToItsBossNode) {
  configure("ZONE 2 fidonet\r\nDOMAIN fidonet 2:250/100\r\nTEMPPATH TEMP/\r\nATTR 2:250/2\r\n");
  NetAddress d = parseAddress("2:250/2.5", NetAddress());
  d.domain = domainOfZone(d.zone);
  NetAddress via;
  ASSERT_TRUE(routeFor(d, via));
  EXPECT_EQ(formatAddress(via, true, true, false), "2:250/2");
  // 2:250/3 has no ATTR line, so its point has no boss node to fall back on and routeFor reports
  // no route.
  d = parseAddress("2:250/3.5", NetAddress());
  d.domain = domainOfZone(d.zone);
  EXPECT_FALSE(routeFor(d, via));
}

}  // namespace
}  // namespace vorlan
