/*
 * Puts dated lines into VORLAN.LOG and, for problems, on the console as well. logLine and logAt
 * share appendToLog; only logAt asks logState.level first. checkIo turns a nonzero code into
 * fatalError, which logs and then ends the program. A failure of the log itself goes to ioStop,
 * because fatalError would need the log again.
 */
#include "common/log.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/module_state.h"

namespace vorlan {

LogState logState;

void resetLog() { logState = LogState(); }

namespace {

const platform::ModuleReset kModule(platform::ModuleLayer::kShared, "log", resetLog);

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string messageDateText() {
  platform::DosDateTime t = platform::localNow();
  char buf[32];
  // A month outside 1 to 12 reads as Jan instead of indexing past the table.
  int m = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  // The remainders hold each number to two digits, so 1993 gives 93 and 2001 gives 01.
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", t.day % 100, kMonths[m],
                t.year % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

namespace {

// Opened and closed for every line, so the log is complete whatever happens
// to the run afterwards.
void appendToLog(std::string_view body) {
  platform::File f;
  int e = f.open(kLogFileName, platform::OpenMode::kAppend);
  // Only a missing log is created: any other failure to append (a read-only
  // file, no handles left) must never truncate the lines already there.
  if (e == platform::kFileNotFound) e = f.open(kLogFileName, platform::OpenMode::kCreateNew);
  // The log may have been created since the first attempt; kCreateNew then refuses, and the line
  // is appended to that file.
  if (e == platform::kFileExists) e = f.open(kLogFileName, platform::OpenMode::kAppend);
  if (e != 0) platform::ioStop(e, "opening VORLAN.LOG");
  std::string line = messageDateText() + "  ";
  line.append(body);
  line += "\r\n";
  if ((e = f.write(line)) != 0) platform::ioStop(e, "writing VORLAN.LOG");
  if ((e = f.close()) != 0) platform::ioStop(e, "closing VORLAN.LOG");
}

}  // namespace

void logLine(std::string_view text) {
  std::string_view body = text.substr(0, 255);
  // Logged before the echo and the alarm, which takes about a second (3 x 333 ms), so the line is
  // already on file if the run ends meanwhile.
  appendToLog(body);
  platform::consoleWrite(body);
  platform::consoleLineEnd();
  alarm();
}

void alarm() {
  for (int i = 0; i < 3; ++i) {
    platform::consoleBell();
    platform::delayMilliseconds(333);
  }
}

std::string fatalErrorLine(std::string_view text) {
  return "*** FATAL ERROR:  " + std::string(text) + " ***";
}

void fatalError(std::string_view text) { fatalError(text, {}); }

void fatalError(std::string_view text, std::string_view explanation) {
  // The problem line comes first, since the explanation refers to it and appears only from level 2
  // on.
  logLine(fatalErrorLine(text));
  if (!explanation.empty()) logAt(kLogRun, explanation);
  platform::consoleWrite("*** VORLAN ABORTED ***");
  platform::consoleLineEnd();
  platform::terminateProgram(1);
}

void checkIo(int code, std::string_view context) {
  if (code == 0) return;
  const std::string text = "Error " + std::to_string(code) + " " + std::string(context);
  fatalError(text, text + ": " + platform::dosErrorMeaning(code));
}

bool logWanted(int level) { return logState.level >= level; }

void logAt(int level, std::string_view text) {
  if (logWanted(level)) appendToLog(text.substr(0, 255));
}

std::string dosErrorWithText(int dosError) {
  return std::to_string(dosError) + " (" + platform::dosErrorMeaning(dosError) + ")";
}

}  // namespace vorlan
