/*
 * Checks the flow-file keywords at three levels. Patterns and durations are parsed directly, good
 * lines go through configure() and are read back from settings and nodes, and mistakes run the
 * real reader in a child process because they end the program.
 */
#include "config/flow_keywords.h"

#include <gtest/gtest.h>

#include <string>

#include "config/address_parser.h"
#include "config/config_test_fixture.h"
#include "config/tables.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

using test::ConfigTest;

// Completes from an empty NetAddress, not from parseDefault(), so the cases write out zone, net
// and node.
NetAddress at(const char* text) { return parseAddress(text, NetAddress()); }

// The cases around 1:123/45 show the point rule: with no point, or with .*, the pattern matches
// 45.7, but with .0 it matches only the node itself.
TEST(AddressPattern, PartsLeftOutMatchAnything) {
  struct Case {
    const char* pattern;
    const char* address;
    bool matches;
  } cases[] = {
      {"*", "3:633/1.5", true},
      {"2:*", "2:5020/52", true},
      {"2:*", "3:5020/52", false},
      {"2:5020/*", "2:5020/52.1", true},
      {"2:5020/*", "2:5021/52", false},
      {"1:123/45", "1:123/45", true},
      {"1:123/45", "1:123/45.7", true},
      {"1:123/45.0", "1:123/45.7", false},
      {"1:123/45.*", "1:123/45.7", true},
      {"1:*/45", "1:9/45", true},
  };
  for (const Case& c : cases) {
    AddressPattern p;
    ASSERT_TRUE(parseAddressPattern(c.pattern, p)) << c.pattern;
    EXPECT_EQ(patternMatches(p, at(c.address)), c.matches) << c.pattern << " " << c.address;
  }
  // Each text breaks off or goes wrong at a different part: "2" has no colon, "2:5020" no slash,
  // "2:1/2." an empty point, and 70000 is above 65535.
  for (const char* bad : {"", "2", "2:", "2:5020", "2:x/1", "2:1/2.", "70000:*", "2:1/2/3"}) {
    AddressPattern p;
    EXPECT_FALSE(parseAddressPattern(bad, p)) << bad;
  }
}

TEST(Duration, SecondsOrWithAUnit) {
  struct Case {
    const char* text;
    int64_t seconds;
  } cases[] = {{"90", 90}, {"30S", 30}, {"30M", 1800}, {"12H", 43200}, {"2D", 172800}, {"0", 0}};
  for (const Case& c : cases) {
    // Starting from -1 makes the "0" case count: a success that stored nothing would fail.
    int64_t s = -1;
    EXPECT_TRUE(parseDuration(c.text, s)) << c.text;
    EXPECT_EQ(s, c.seconds) << c.text;
  }
  // "H" has no digits left once its unit is cut off, "12X" has no known unit, and 9999999999 has
  // ten digits where nine are allowed.
  for (const char* bad : {"", "H", "12X", "1.5H", "-3", "9999999999"}) {
    int64_t s = 0;
    EXPECT_FALSE(parseDuration(bad, s)) << bad;
  }
}

// TEMPPATH is given because OUTBOUND is refused without it. DIRECT is tried both as a line of its
// own and as an ATTR option, which must set the same flag.
TEST_F(ConfigTest, FlowOutboundKeywords) {
  EXPECT_EQ(configure("AKA 2:250/100\r\nTEMPPATH TEMP/\r\n"
                      "outbound FidoNet /srv/fido/outb/ 2\r\noutbound othernet other 99\r\n"
                      "ROUTE 3:* 2:250/1\r\nROUTE * 2:250/2\r\nBUSYAGE 30m\r\n"
                      "DIRECT 2:250/5\r\nATTR 2:250/6 DIRECT PW=X\r\n"),
            "");
  ASSERT_EQ(settings.OUTBOUND.size(), 2u);
  EXPECT_EQ(settings.OUTBOUND[0].domain, "fidonet");
  // The path is upper-cased like other values and has lost its trailing slash.
  EXPECT_EQ(settings.OUTBOUND[0].path, "/SRV/FIDO/OUTB") << "found whatever its case";
  EXPECT_EQ(settings.OUTBOUND[0].defaultZone, 2);
  EXPECT_EQ(settings.OUTBOUND[1].domain, "othernet");
  ASSERT_EQ(settings.ROUTE.size(), 2u);
  EXPECT_EQ(fullAddress(settings.ROUTE[0].via), "2:250/1");
  // The catch-all was written second and must stay second in the list.
  EXPECT_TRUE(patternMatches(settings.ROUTE[1].pattern, at("4:1/1")));
  EXPECT_EQ(settings.BUSYAGE, 1800);
  EXPECT_TRUE(findNode(at("2:250/5"))->flags & kNodeDirect);
  EXPECT_TRUE(findNode(at("2:250/6"))->flags & kNodeDirect);
}

TEST_F(ConfigTest, WithoutFlowKeywordsNothingChanges) {
  EXPECT_EQ(configure("AKA 2:250/100\r\n"), "");
  EXPECT_TRUE(settings.OUTBOUND.empty());
  EXPECT_TRUE(settings.ROUTE.empty());
  EXPECT_EQ(settings.BUSYAGE, kDefaultBusyAge);
}

// The first case leaves out the zone and the second repeats a domain. The last two concern
// TEMPPATH, which is judged only after the whole file has been read: once missing, once equal to
// FILESPATH.
TEST(FlowKeywords, MistakesAreFatal) {
  struct Case {
    const char* control;
    const char* error;
  } cases[] = {
      {"OUTBOUND fidonet OUTB\r\nTEMPPATH T/\r\n",
       "OUTBOUND needs a domain, a directory and a default zone (1 to 4095)"},
      {"OUTBOUND fidonet OUTB 2\r\nOUTBOUND fidonet OTHER 3\r\nTEMPPATH T/\r\n",
       "Second OUTBOUND line for domain fidonet"},
      {"ROUTE 2:x 2:250/1\r\n", "ROUTE needs an address pattern and the node to route by"},
      {"BUSYAGE soon\r\n", "BUSYAGE must be a time such as 12H or 30M: SOON"},
      {"OUTBOUND fidonet OUTB 2\r\n", "With OUTBOUND, TEMPPATH must name a directory of its own"},
      {"OUTBOUND fidonet OUTB 2\r\nTEMPPATH IN/\r\nFILESPATH IN/\r\n",
       "With OUTBOUND, TEMPPATH must name a directory of its own"},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps its control file apart from the others.
    test::TempDir dir(true);
    test::writeFile(dir.file("VORLAN.CTL"), std::string("AKA 2:250/100\r\n") + c.control);
    test::writeFile(dir.file("AREAS.BBS"), "");
    // A fatal problem exits the process, which would end the test program too; the child gives
    // back its exit code and output instead.
    test::RunResult r = test::runInChild([] {
      resetSettings();
      resetTables();
      readConfiguration();
    });
    EXPECT_EQ(r.exitCode, 1) << c.control;
    // Searched for as a part of the output, since some messages go on: the ROUTE text is followed
    // by the words of the line.
    EXPECT_NE(r.output.find(c.error), std::string::npos) << c.control << "\n" << r.output;
  }
}

}  // namespace
}  // namespace vorlan
