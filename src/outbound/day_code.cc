/*
 * Keeps the local weekday as a two-letter code, so that a run passing midnight goes on with the
 * code it started with.
 */
#include "outbound/day_code.h"

#include "platform/clock.h"
#include "platform/module_state.h"
#include "platform/path.h"

namespace vorlan {

std::string dayCode;

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "day code", [] { dayCode.clear(); });
const char* const kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
}  // namespace

void fixDayCode() {
  int wd = platform::localNow().weekday;
  // A weekday outside 0 to 6 gives "SU" instead of reading past the table.
  dayCode = kDays[(wd >= 0 && wd <= 6) ? wd : 0];
}

bool isDayCode(std::string_view code) {
  for (const char* day : kDays) {
    if (platform::sameNameIgnoringCase(code, day)) return true;
  }
  return false;
}

}  // namespace vorlan
