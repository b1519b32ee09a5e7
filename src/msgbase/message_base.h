// Access to the Hudson message base: the only code that opens, extends and
// closes its five files.
#pragma once

namespace vorlan {

// Module start-up: not open, MULTI off, no path; installs the exit routine.
void startMessageBase();
void openMessageBase();
bool messageBaseOpen();
void closeMessageBase();

}  // namespace vorlan
