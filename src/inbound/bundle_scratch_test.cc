#include "inbound/bundle_scratch.h"

#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "platform/exit.h"
#include "platform/path.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

class BundleScratchTest : public test::ModuleTest {
 protected:
  void TearDown() override { closeScratch(); }
  test::TempDir dir{true};
};

TEST_F(BundleScratchTest, BoundsTakeTheSmallerOfSizeAndRatioNeverBelowTheFloor) {
  struct Case {
    int64_t size;
    uint32_t ratio;
    int64_t bundle;
    int64_t bytes;
  } cases[] = {
      {64 << 20, 100, 10 << 10, kUnpackRatioFloor},      // 1 MB floor over 1000 KB
      {64 << 20, 100, 100 << 10, 10000 << 10},            // the ratio decides
      {64 << 20, 100, 10 << 20, 64 << 20},                // the size decides
      {0, 100, 10 << 20, 1000 << 20},                     // no size bound
      {64 << 20, 0, 1, 64 << 20},                         // no ratio bound
      {0, 0, 1, 0},                                       // none at all
  };
  for (const Case& c : cases) {
    settings.MAXUNPACKSIZE = c.size;
    settings.MAXUNPACKRATIO = c.ratio;
    EXPECT_EQ(unpackBoundsFor(c.bundle).bytes, c.bytes) << c.size << " " << c.ratio << " " << c.bundle;
  }
  EXPECT_EQ(boundExceeded({1001, 10}, {1000, 0}), "more than 1000 files in it");
  EXPECT_EQ(boundExceeded({3, 2049}, {0, 2048}), "more than 2048 bytes in it");
  EXPECT_EQ(boundExceeded({1000, 2048}, {1000, 2048}), "");
  EXPECT_EQ(boundExceeded({5000, 1 << 30}, {0, 0}), "");
}

// Only packets come up, at any depth and in any case, under names nothing in
// the current directory has; the rest is counted and goes with the scratch.
TEST_F(BundleScratchTest, PacketsMoveUpUnderFreeNamesAndTheRestIsDropped) {
  test::writeFile(dir.file("0000AAAA.PKT"), "already here");
  test::makeDirs(dir.file("sub"));
  const std::string scratch = openScratch();
  ASSERT_FALSE(scratch.empty());
  test::writeFile(scratch + "/0000aaaa.pkt", "new one");
  test::makeDirs(scratch + "/d/e");
  test::writeFile(scratch + "/d/e/0000BBBB.Pkt", "deep");
  test::writeFile(scratch + "/README.TXT", "text");
  test::writeFile(scratch + "/40.MSG", "attach");
  test::writeFile(scratch + "/.X.PKT", "hidden");
  // A packet whose name was damaged on the way.
  std::string header(58, '\0');
  header[18] = 2;
  test::writeFile(scratch + "/1234ABCD.P\x01T", header + "rest");
  uint64_t dropped = 0;
  ASSERT_TRUE(movePacketsUp(dir.path(), dropped));
  EXPECT_EQ(dropped, 3u);
  EXPECT_EQ(test::readFile(dir.file("1234ABCD.PKT")), header + "rest");
  EXPECT_EQ(test::readFile(dir.file("0000AAAA.PKT")), "already here");
  EXPECT_EQ(test::readFile(dir.file("0000aaa0.pkt")), "new one");
  EXPECT_EQ(test::readFile(dir.file("0000BBBB.Pkt")), "deep");
  closeScratch();
  EXPECT_EQ(test::listDir(dir.path()),
            (std::vector<std::string>{"0000AAAA.PKT", "0000BBBB.Pkt", "0000aaa0.pkt", "1234ABCD.PKT", "sub"}));
}

TEST_F(BundleScratchTest, StaleScratchDirectoriesGoOncePerRun) {
  test::makeDirs(dir.file(".vlunpack-123/inner"));
  test::writeFile(dir.file(".vlunpack-123/inner/x"), "x");
  test::makeDirs(dir.file(".vlunpackX"));
  clearStaleScratch();
  EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{".vlunpackX"});
  test::makeDirs(dir.file(".vlunpack-456"));
  clearStaleScratch();  // already done in this run
  EXPECT_TRUE(test::exists(dir.file(".vlunpack-456")));
}

}  // namespace
}  // namespace vorlan
