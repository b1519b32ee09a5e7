// The numbering counters of stored messages: the highest number known to be
// used in MAILPATH, and in DUPPATH and HOLDPATH together.
#pragma once

#include <cstdint>

namespace vorlan {

extern uint16_t netmailNumber;
extern uint16_t badMessageNumber;

}  // namespace vorlan
