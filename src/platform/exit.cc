#include "platform/exit.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/module_state.h"

namespace vorlan::platform {
namespace {

std::vector<ExitRoutine>& routines() {
  static std::vector<ExitRoutine> list;
  return list;
}

bool& terminating() {
  static bool flag = false;
  return flag;
}

EndObserver& endObserver() {
  static EndObserver observer = nullptr;
  return observer;
}

// The report of the stop under way; static storage, so that the heap stop
// needs no allocation to hand it on.
const char*& stopReport() {
  static const char* report = "";
  return report;
}

bool& stopping() {
  static bool flag = false;
  return flag;
}

int& refusals() {
  static int count = 0;
  return count;
}

void heapExhausted() {
  stopping() = true;
  static const char kReport[] = "Runtime error 203: heap overflow";
  std::fputs(kReport, stdout);
  std::fputs("\r\n", stdout);
  stopReport() = kReport;
  terminateProgram(203);
}

}  // namespace

void installExitRoutine(ExitRoutine routine) { routines().push_back(routine); }

bool stoppingOnError() { return stopping(); }

void resetExitRoutinesForTesting() {
  routines().clear();
  terminating() = false;
  endObserver() = nullptr;
  stopReport() = "";
  stopping() = false;
  refusals() = 0;
}

namespace {
const ModuleReset kModule(ModuleLayer::kPlatform, "exit routines", resetExitRoutinesForTesting);
}  // namespace

void refuseCheckedAllocationsForTesting(int count) { refusals() = count; }

bool checkedAllocationRefused() {
  if (refusals() <= 0) return false;
  --refusals();
  return true;
}

void setEndObserver(EndObserver observer) { endObserver() = observer; }

namespace {

void runExitRoutines() {
  if (!terminating()) {
    terminating() = true;
    // Each routine is taken off before it runs, so one that stops the program
    // again cannot run twice.
    while (!routines().empty()) {
      ExitRoutine r = routines().back();
      routines().pop_back();
      r();
    }
  }
}

}  // namespace

void terminateProgram(int exitCode) {
  runExitRoutines();
  // Taken off before it runs, like the exit routines: a stop inside it ends
  // the program without a second report.
  if (EndObserver observer = endObserver()) {
    endObserver() = nullptr;
    observer(exitCode, stopReport());
  }
  reportFaultCount();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exitCode & 0xFF);
}

void terminateBySignal(int signalNumber) {
  runExitRoutines();
  if (EndObserver observer = endObserver()) {
    endObserver() = nullptr;
    observer(128 + (signalNumber & 0x7F), "");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
  std::_Exit(128 + (signalNumber & 0x7F));
}

void ioStop(int dosError, std::string_view what) {
  std::string line = "Runtime error " + std::to_string(dosError);
  if (!what.empty()) line += ": " + std::string(what);
  // The number alone tells the sysop little: its meaning goes with it.
  line += " (" + dosErrorMeaning(dosError) + ")";
  std::fputs(line.c_str(), stdout);
  std::fputs("\r\n", stdout);
  static std::string report;
  report = line;
  stopReport() = report.c_str();
  stopping() = true;
  terminateProgram(dosError);
}

void installHeapHandler() { std::set_new_handler(heapExhausted); }

HeapCheckedByCaller::HeapCheckedByCaller() : saved_(std::set_new_handler(nullptr)) {}

HeapCheckedByCaller::~HeapCheckedByCaller() { std::set_new_handler(saved_); }

}  // namespace vorlan::platform
