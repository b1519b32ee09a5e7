/*
 * Compares directories and bundle names with expected strings, the own addresses being given as
 * configuration text. Each fixture test calls setUp first, since that resets settings and tables
 * and points the paths into the scratch directory; a test's own ARCHIVEPATH is set after it. The
 * last test works on real directories there.
 */
#include "outbound/outbound_paths.h"

#include <gtest/gtest.h>

#include "outbound/outbound_test_fixture.h"
#include "platform/file.h"

namespace vorlan {
namespace {

using test::OutboundTest;

class OutboundPathsTest : public OutboundTest {};

// Zone 1 is padded to 001, and zone 1234 is cut to 234.
TEST_F(OutboundPathsTest, OutboundDirectoryPerDomainAndZone) {
  setUp("ZONE 1 fidonet\r\nDOMAIN fidonet 1:100/1\r\nZONE 21 fsxnet\r\nDOMAIN fsxnet 21:1/5\r\n");
  settings.ARCHIVEPATH = "C:\\OUT\\";
  struct Case {
    NetAddress address;
    const char* expected;
  } cases[] = {
      {{1, 100, 7, 0, "fidonet"}, "C:\\OUT\\fidonet.001\\"},
      {{21, 1, 2, 0, "fsxnet"}, "C:\\OUT\\fsxnet.021\\"},
      {{1234, 1, 2, 0, "fidonet"}, "C:\\OUT\\fidonet.234\\"},
      {{21, 1, 2, 0, ""}, "C:\\OUT\\fsxnet.021\\"},  // the zone's domain
  };
  for (const Case& c : cases) EXPECT_EQ(outboundDirectory(c.address), c.expected);
  // A prefix written the Linux way keeps its separator.
  settings.ARCHIVEPATH = "/SRV/FIDO/OUT/";
  EXPECT_EQ(outboundDirectory({1, 100, 7, 0, "fidonet"}), "/SRV/FIDO/OUT/fidonet.001/");
}

// For 1:90/200 seen from 1:100/1, 100 - 90 = 10 gives 000a, and 1 - 200 = -199 wraps to 65337,
// which is ff39.
TEST_F(OutboundPathsTest, BundleNamesFromTheAddressDifferences) {
  setUp("ZONE 1 fidonet\r\nDOMAIN fidonet 1:100/1\r\nZONE 2 othernet\r\n"
        "DOMAIN othernet 2:250/10\r\nPOINTNET 9999\r\n");
  // The fixture pins the clock to a Monday; the names expected below all carry this code.
  EXPECT_EQ(dayCode, "MO");
  struct Case {
    NetAddress node;
    const char* expected;
  } cases[] = {
      {{1, 100, 2, 0, "fidonet"}, "0000ffff.MO0"},
      {{1, 101, 1, 0, "fidonet"}, "ffff0000.MO0"},
      {{1, 90, 200, 0, "fidonet"}, "000aff39.MO0"},
      // A point is taken as node 3 of POINTNET (9999 = 0x270f): 250 - 9999.
      {{2, 250, 10, 3, "othernet"}, "d9eb0007.MO0"},
  };
  for (const Case& c : cases) EXPECT_EQ(newBundleName(c.node), c.expected) << fullAddress(c.node);
}

// Needs no configuration, as only the string counts. After MO9 comes MO0, not MO10, which
// isBundleNameOf would refuse.
TEST(NextBundleName, AdvancesTheLastDigitAndWraps) {
  EXPECT_EQ(nextBundleName("0000ffff.MO0"), "0000ffff.MO1");
  EXPECT_EQ(nextBundleName("0000ffff.MO3"), "0000ffff.MO4");
  EXPECT_EQ(nextBundleName("0000ffff.MO9"), "0000ffff.MO0");
}

// SU7 passes although the clock says Monday: a bundle from another weekday is still the node's
// own.
TEST_F(OutboundPathsTest, OnlyTheNodesOwnBundleNamesAreRecognised) {
  setUp("ZONE 1 fidonet\r\nDOMAIN fidonet 1:100/1\r\n");
  const NetAddress n{1, 100, 2, 0, "fidonet"};
  struct Case {
    const char* name;
    bool own;
  } cases[] = {
      {"0000ffff.MO0", true},  {"0000FFFF.SU7", true},   {"0000ffff.mo3", true},
      {"0000fffe.MO0", false},  // another node's bundle
      {"0000ffff.OUT", false},   {"0000ffff.MOX", false}, {"0000ffff.MO10", false},
      {"0000ffff.PKT", false},   {"..", false},           {"USERS.BBS", false},
      {"0000ffff.XY0", false},  // no weekday
  };
  for (const Case& c : cases) EXPECT_EQ(isBundleNameOf(c.name, n), c.own) << c.name;
}

TEST_F(OutboundPathsTest, EnsureDirectoryMakesEveryMissingComponent) {
  setUp("AKA 1:100/1\r\n");
  const std::string base = dir_.path();
  ensureDirectory(base + "/a/b\\c\\");
  EXPECT_TRUE(platform::directoryExists(base + "/a/b/c"));
  // Existing components, found without regard to case, are left as they are.
  ensureDirectory(base + "/A/B/c/d");
  EXPECT_TRUE(platform::directoryExists(base + "/a/b/c/d"));
  // Where the file system tells case apart, a second directory B beside b would show here.
  EXPECT_EQ(test::listDir(base + "/a"), std::vector<std::string>{"b"});
  ensureDirectory(base + "/a");  // already there: nothing happens
  EXPECT_TRUE(platform::directoryExists(base + "/a"));
}

}  // namespace
}  // namespace vorlan
