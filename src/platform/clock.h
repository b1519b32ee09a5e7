// Local date and time, with the weekday and the packed directory-entry form.
// VORLAN_CLOCK="YYYY-MM-DD HH:MM:SS" pins the clock (reproducible demos and
// end-to-end tests); unit tests can pin it with setClockForTesting.
#pragma once

#include <cstdint>
#include <optional>

namespace vorlan::platform {

struct DosDateTime {
  int year = 1980;   // four digits
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 2;   // 0 = Sunday .. 6 = Saturday
};

DosDateTime localNow();

// Bits 31-25 year-1980, 24-21 month, 20-16 day, 15-11 hour, 10-5 minute, 4-0 seconds/2.
uint32_t packDosDateTime(const DosDateTime& t);

void setClockForTesting(std::optional<DosDateTime> fixed);

}  // namespace vorlan::platform
