// What a run makes sure of before it reads or changes any mail: that it is
// the only run in its system directory, and that every directory the
// configuration names is there to be written.
#pragma once

namespace vorlan {

// Exit code of a run that gave up waiting for another run to end.
constexpr int kExitAnotherRunBusy = 75;

// Takes the instance lock on the working directory for the rest of the run,
// waiting up to LOCKWAIT seconds; ends the program with kExitAnotherRunBusy
// when the other run does not end in time.
void lockSystemDirectory();
// Ends the run through the fatal-error path, naming every keyword whose
// directory is missing or read-only.
void requireConfiguredDirectories();

}  // namespace vorlan
