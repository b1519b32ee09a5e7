/*
 * Checks the directory and base name flowPlace builds for an address, its error when the domain's
 * directory is gone, and the file extensions that follow from a node's flavour, all against real
 * scratch directories and one shared configuration.
 */
#include "outbound/flow_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "config/address_parser.h"
#include "config/config_test_fixture.h"
#include "platform/dos_error.h"

namespace vorlan {
namespace {

using test::ConfigTest;

class FlowPathsTest : public ConfigTest {
 protected:
  void SetUp() override {
    // flowPlace fails when a domain's directory is absent and never makes it, so both must exist
    // first.
    test::makeDirs(dir_.file("outb"));
    test::makeDirs(dir_.file("other"));
    configure("ZONE 2 fidonet\r\nDOMAIN fidonet 2:250/100\r\nZONE 99 othernet\r\n"
              "DOMAIN othernet 99:1/1\r\nTEMPPATH TEMP/\r\n"
              "OUTBOUND fidonet OUTB 2\r\nOUTBOUND othernet OTHER 99\r\n"
              "CRASH 2:250/3\r\nHOLD 2:250/4\r\nDIRECT 2:250/5\r\nATTR 2:250/6 HOLD CRASH DIRECT\r\n");
  }
};

// Zone 3100 is c1c in hex (12 * 256 + 28), hence "/outb.c1c/", and net 250 is 00fa. The zone and
// point directories need not exist: flowPlace checks only the configured one, before adding to its
// name.
TEST_F(FlowPathsTest, PlacesFollowTheMailersLayout) {
  struct Case {
    const char* address;
    const char* directory;  // below the scratch directory
    const char* base;
  } cases[] = {
      {"2:250/2", "/outb/", "00fa0002"},
      {"2:250/4.17", "/outb/00fa0004.pnt/", "00000011"},
      {"1:100/7", "/outb.001/", "00640007"},
      {"3100:1/2", "/outb.c1c/", "00010002"},
      {"99:1/7@othernet", "/other/", "00010007"},
      // A domain without an OUTBOUND line of its own: the first one's.
      {"2:250/2@elsenet", "/outb/", "00fa0002"},
  };
  for (const Case& c : cases) {
    NetAddress a = parseAddress(c.address, NetAddress());
    FlowPlace place;
    ASSERT_TRUE(flowPlace(a, place)) << c.address;
    EXPECT_EQ(place.directory, dir_.path() + c.directory) << c.address;
    EXPECT_EQ(place.base, c.base) << c.address;
  }
}

TEST_F(FlowPathsTest, MissingOutboundDirectoryIsPathNotFound) {
  ASSERT_EQ(::rmdir(dir_.file("other").c_str()), 0);
  // Makes flowPlace resolve OTHER afresh, not from a result cached while the directory still
  // existed.
  platform::clearPathCache();
  FlowPlace place;
  int error = 0;
  EXPECT_FALSE(flowPlace(parseAddress("99:1/7@othernet", NetAddress()), place, &error));
  EXPECT_EQ(error, platform::kPathNotFound);
}

// 2:250/6 has all three settings and still gets ".clo" and ".cut", as nodeFlavour tests crash
// first, then direct, then hold.
TEST_F(FlowPathsTest, FlavourOfNodesAndTheirExtensions) {
  struct Case {
    const char* address;
    const char* flow;
    const char* netmail;
  } cases[] = {{"2:250/2", ".flo", ".out"}, {"2:250/3", ".clo", ".cut"},
               {"2:250/4", ".hlo", ".hut"}, {"2:250/5", ".dlo", ".dut"},
               {"2:250/6", ".clo", ".cut"}};
  for (const Case& c : cases) {
    NodeRecord* node = getNode(parseAddress(c.address, NetAddress()));
    EXPECT_EQ(flowExtension(nodeFlavour(*node)), c.flow) << c.address;
    EXPECT_EQ(netmailExtension(nodeFlavour(*node)), c.netmail) << c.address;
  }
}

}  // namespace
}  // namespace vorlan
