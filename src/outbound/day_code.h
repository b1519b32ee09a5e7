// The weekday code of the run ("SU" .. "SA"), fixed at program start; it names
// this run's bundles.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

extern std::string dayCode;
void fixDayCode();

// One of the seven codes, in either case: bundles of any weekday carry one.
bool isDayCode(std::string_view code);

}  // namespace vorlan
