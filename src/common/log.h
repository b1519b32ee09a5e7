// VORLAN.LOG: problems that need the operator, echoed on the console with an
// alarm; the fatal configuration errors that end the run with exit code 1; and,
// as LOGLEVEL asks, quieter lines for the log alone.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// What VORLAN.LOG holds. kLogProblems, the default, is the problem lines and
// nothing else. kLogRun adds the start and end of every run (version, exit
// code), every error that ends a run, each message set aside with its area and
// origin, the line that explains a problem line in words, and the run's closing
// summary. kLogDetail adds each packet and bundle read and each bundle written.
enum LogLevel : int { kLogProblems = 1, kLogRun = 2, kLogDetail = 3 };
constexpr int kMinLogLevel = kLogProblems;
constexpr int kMaxLogLevel = kLogDetail;

// What LOGLEVEL set; kLogProblems until the control file says otherwise.
struct LogState {
  int level = kLogProblems;
};

extern LogState logState;
void resetLog();

// "05 Jun 93  14:30:22": the FTS-0001 message date of now.
std::string messageDateText();

void logLine(std::string_view text);
void alarm();
// "*** FATAL ERROR:  {text} ***", as fatalError logs it.
std::string fatalErrorLine(std::string_view text);
[[noreturn]] void fatalError(std::string_view text);
// The same, with the line that explains it logged after it at LOGLEVEL 2.
[[noreturn]] void fatalError(std::string_view text, std::string_view explanation);
// Fatal "Error {code} {context}" unless code is 0; explained in words at
// LOGLEVEL 2.
void checkIo(int code, std::string_view context);

// True when LOGLEVEL asks for lines of that level; lets a caller skip building
// a line nobody reads.
bool logWanted(int level);
// A dated line in VORLAN.LOG only (no console echo, no alarm) when LOGLEVEL is
// at least level.
void logAt(int level, std::string_view text);

// "5 (access denied)": a DOS error number as the log lines have always shown
// it, with its meaning in words.
std::string dosErrorWithText(int dosError);

constexpr const char* kLogFileName = "VORLAN.LOG";

}  // namespace vorlan
