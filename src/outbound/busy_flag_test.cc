/*
 * Runs BusyFlag against real files in a temporary directory, first for the life of our own flag,
 * then for one another program left. The fixture names a directory that does not exist yet and
 * works out the flag's path itself, so a changed file name in acquire fails the tests. Ages are
 * made by setting the file's time back instead of waiting.
 */
#include "outbound/busy_flag.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <string>

#include "config/settings.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

class BusyFlagTest : public test::ModuleTest {
 protected:
  BusyFlagTest() {
    place_.directory = dir_.path() + "/outb/00fa0004.pnt/";
    place_.base = "00000001";
    flag_ = place_.directory + "00000001.bsy";
  }
  void age(int64_t seconds) {
    const std::time_t t = std::time(nullptr) - seconds;
    struct utimbuf times = {t, t};
    ASSERT_EQ(::utime(flag_.c_str(), &times), 0);
  }

  test::TempDir dir_;
  FlowPlace place_;
  std::string flag_;
};

TEST_F(BusyFlagTest, OursUntilReleasedThenGone) {
  {
    BusyFlag flag;
    ASSERT_EQ(flag.acquire(place_), BusyState::kOurs) << "the point directory is made";
    EXPECT_TRUE(test::exists(flag_));
    // A failed acquire leaves held_ false, so second cannot delete the first flag before it gets
    // one of its own.
    BusyFlag second;
    EXPECT_EQ(second.acquire(place_), BusyState::kBusy) << "made exclusively";
    flag.release();
    EXPECT_FALSE(test::exists(flag_));
    EXPECT_EQ(second.acquire(place_), BusyState::kOurs);
  }
  EXPECT_FALSE(test::exists(flag_)) << "released when it goes out of scope";
}

TEST_F(BusyFlagTest, AnotherProgramsFlagStaysUntilItIsStale) {
  test::makeDirs(place_.directory);
  test::writeFile(flag_, " 4242\n");
  struct Case {
    int64_t busyAge;
    int64_t age;
    BusyState state;
  } cases[] = {
      {kDefaultBusyAge, 11 * 3600, BusyState::kBusy},
      {kDefaultBusyAge, 13 * 3600, BusyState::kOurs},
      {1800, 3600, BusyState::kOurs},
      {0, 30 * 86400, BusyState::kBusy},  // 0: never stale
  };
  for (const Case& c : cases) {
    // A kOurs case deletes the file when its flag goes out of scope, so each case writes it again
    // before ageing it.
    test::writeFile(flag_, " 4242\n");
    age(c.age);
    settings.BUSYAGE = c.busyAge;
    BusyFlag flag;
    EXPECT_EQ(flag.acquire(place_), c.state) << c.busyAge << " " << c.age;
    if (c.state == BusyState::kBusy) {
      EXPECT_EQ(test::readFile(flag_), " 4242\n") << "never touched";
    }
  }
}

}  // namespace
}  // namespace vorlan
