// The console: standard output (redirectable), BEL, delays, clearing the screen.
// Console lines end with CR LF, as the operator's log captures expect.
#pragma once

#include <string_view>

namespace vorlan::platform {

void consoleWrite(std::string_view text);
void consoleWriteNumber(long long n);
void consoleLineEnd();  // CR LF
// One line on standard error (LF-ended, for the shell): usage errors and
// refusals that must not vanish into a redirected report.
void consoleErrorLine(std::string_view text);
void consoleBell();
void consoleFlush();
// Clears the screen only when standard output is a terminal, so that escape
// codes never land in a redirected log.
void consoleClearScreen();
// Waits; VORLAN_NO_DELAY=1 makes it return at once (test suites, batch replays).
void delayMilliseconds(int ms);

}  // namespace vorlan::platform
