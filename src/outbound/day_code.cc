#include "outbound/day_code.h"

#include "platform/clock.h"

namespace vorlan {

std::string dayCode;

void fixDayCode() {
  static const char* const kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  int wd = platform::localNow().weekday;
  dayCode = kDays[(wd >= 0 && wd <= 6) ? wd : 0];
}

}  // namespace vorlan
