// Ends of the program. Exit routines (the message base's is the only one) run
// at every end: a normal end, an exit with a code, an unchecked I/O stop and
// the heap-exhaustion stop. The two stops are the only non-local exits.
#pragma once

#include <string_view>

namespace vorlan::platform {

using ExitRoutine = void (*)();

// Installs a routine in front of those installed before; they run in reverse
// order of installation, each once.
void installExitRoutine(ExitRoutine routine);

// Runs the exit routines, flushes the console and ends the process.
[[noreturn]] void terminateProgram(int exitCode);

// Ends the program the way `signalNumber` would have, after the exit
// routines ran: for a signal that arrived while a child program ran.
[[noreturn]] void terminateBySignal(int signalNumber);

// A file operation that nothing checks failed: one-line report
// ("Runtime error 5: opening X (access denied)"), the DOS error number as
// exit code.
[[noreturn]] void ioStop(int dosError, std::string_view what);

// Told once of the end of the program, after the exit routines have run: the
// exit code and, for the two stops, their one-line report (empty otherwise).
// The log uses it for the end of the run; nothing else may rely on it.
using EndObserver = void (*)(int exitCode, std::string_view report);
void setEndObserver(EndObserver observer);

// True while the program ends through one of the two stops (ioStop, the
// heap): exit routines that undo unfinished work do it only then.
bool stoppingOnError();

// Makes an exhausted heap end the program with 203 and a one-line report.
void installHeapHandler();

// For the few allocations whose failure the caller reports itself (the message
// buffer, the duplicate database's tables, the SEEN-BY array): while one of
// these lives, the heap handler is out of the way, so `new (std::nothrow)`
// really returns nullptr instead of ending the program with 203.
class HeapCheckedByCaller {
 public:
  HeapCheckedByCaller();
  ~HeapCheckedByCaller();
  HeapCheckedByCaller(const HeapCheckedByCaller&) = delete;
  HeapCheckedByCaller& operator=(const HeapCheckedByCaller&) = delete;

 private:
  void (*saved_)();
};

// Test seam of the allocations above: the next `count` calls of
// checkedAllocationRefused() answer true, as an exhausted heap would.
void refuseCheckedAllocationsForTesting(int count);
bool checkedAllocationRefused();

// Forgets installed routines and refusals (tests that reset module state).
void resetExitRoutinesForTesting();

}  // namespace vorlan::platform
