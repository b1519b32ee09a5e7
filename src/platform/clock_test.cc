/*
 * Pins the clock to a known date to check what localNow reports, and compares packed
 * directory-entry values with bit fields built by hand.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace vorlan::platform {
namespace {

TEST(ClockTest, PinnedClockWithWeekday) {
  // The weekday goes in as 0 (Sunday) and 6 is expected back, so it has to come from the date.
  setClockForTesting(DosDateTime{1993, 6, 5, 14, 30, 22, 0});
  DosDateTime t = localNow();
  EXPECT_EQ(t.year, 1993);
  EXPECT_EQ(t.day, 5);
  EXPECT_EQ(t.second, 22);
  EXPECT_EQ(t.weekday, 6) << "5 June 1993 was a Saturday";
  setClockForTesting(std::nullopt);
  EXPECT_GE(localNow().year, 2020);
}

TEST(ClockTest, PackedDirectoryEntryForm) {
  // 1993-06-05 14:30:22: year 13, month 6, day 5; 14:30, 11 two-second units.
  uint32_t packed = packDosDateTime(DosDateTime{1993, 6, 5, 14, 30, 22, 6});
  EXPECT_EQ(packed >> 16, (13u << 9) | (6u << 5) | 5u);
  EXPECT_EQ(packed & 0xFFFF, (14u << 11) | (30u << 5) | 11u);
  EXPECT_EQ(packDosDateTime(DosDateTime{1980, 1, 1, 0, 0, 0, 2}), (1u << 21) | (1u << 16));
}

}  // namespace
}  // namespace vorlan::platform
