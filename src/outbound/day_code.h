// The weekday code of the run ("SU" .. "SA"), fixed at program start; it names
// this run's bundles.
#pragma once

#include <string>

namespace vorlan {

extern std::string dayCode;
void fixDayCode();

}  // namespace vorlan
