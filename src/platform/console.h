// The console: standard output (redirectable), BEL, delays, clearing the screen.
// Console lines end with CR LF, as the operator's log captures expect.
#pragma once

#include <string>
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
// What is written from now on goes to standard error: the text of a failure
// that a script must not take for the program's output. Standard output is
// flushed first, so the two keep their order when they share a file.
void consoleUseErrorStream();
// While `sink` is set, console text is appended to it instead of being
// written: the configuration check turns the reader's warnings into findings.
// nullptr writes to the console again.
void consoleCaptureInto(std::string* sink);
// Clears the screen only when standard output is a terminal, so that escape
// codes never land in a redirected log.
void consoleClearScreen();
// Waits; VORLAN_NO_DELAY=1 makes it return at once (test suites, batch replays).
void delayMilliseconds(int ms);

}  // namespace vorlan::platform
