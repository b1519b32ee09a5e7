/*
 * Gives the local date and time and packs it into the 32-bit DOS form. localNow() asks three
 * sources in order: a clock set by a test, the VORLAN_CLOCK variable, then the system. The first
 * two stand still between calls, which makes results that depend on the date repeatable.
 */
#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/module_state.h"

namespace vorlan::platform {
namespace {

std::optional<DosDateTime>& testClock() {
  static std::optional<DosDateTime> fixed;
  return fixed;
}

int weekdayOf(int y, int m, int d) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = 12;
  // timegm reads the fields as UTC, so the machine's time zone cannot shift the weekday; 30 June
  // 2024 gives 0, Sunday.
  std::time_t t = ::timegm(&tm);
  std::tm out{};
  ::gmtime_r(&t, &out);
  return out.tm_wday;
}

std::optional<DosDateTime> environmentClock() {
  const char* v = std::getenv("VORLAN_CLOCK");
  if (v == nullptr) return std::nullopt;
  DosDateTime t;
  if (std::sscanf(v, "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second) != 6) {
    return std::nullopt;
  }
  t.weekday = weekdayOf(t.year, t.month, t.day);
  return t;
}

}  // namespace

DosDateTime localNow() {
  if (testClock()) return *testClock();
  // Read once, on the first call that finds no test clock; later changes to the variable have no
  // effect.
  static const std::optional<DosDateTime> pinned = environmentClock();
  if (pinned) return *pinned;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  DosDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.weekday = tm.tm_wday;
  return t;
}

uint32_t packDosDateTime(const DosDateTime& t) {
  uint32_t year = t.year >= 1980 ? static_cast<uint32_t>(t.year - 1980) : 0;
  // The date fills the high 16 bits and the time the low: 2024-06-30 12:34:56 gives 0x58DE645C.
  // Seconds are halved, so 57 is stored as 28, the same as 56.
  return (year & 0x7F) << 25 | (static_cast<uint32_t>(t.month) & 0x0F) << 21 |
         (static_cast<uint32_t>(t.day) & 0x1F) << 16 |
         (static_cast<uint32_t>(t.hour) & 0x1F) << 11 |
         (static_cast<uint32_t>(t.minute) & 0x3F) << 5 |
         ((static_cast<uint32_t>(t.second) / 2) & 0x1F);
}

void setClockForTesting(std::optional<DosDateTime> fixed) {
  // The weekday is worked out from the date, so whatever the caller put there is replaced.
  if (fixed) fixed->weekday = weekdayOf(fixed->year, fixed->month, fixed->day);
  testClock() = fixed;
}

namespace {
const ModuleReset kModule(ModuleLayer::kPlatform, "clock", [] { setClockForTesting(std::nullopt); });
}  // namespace

}  // namespace vorlan::platform
