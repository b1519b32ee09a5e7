// VORLAN.DUP: the identities of the last 10920 echomail messages.
#pragma once

namespace vorlan {

void startDupeDatabase();  // module start-up: not loaded
void loadDupeDatabase();
void closeDupeDatabase();

}  // namespace vorlan
