#include "platform/exit.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/fault.h"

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

bool& stopping() {
  static bool flag = false;
  return flag;
}

void heapExhausted() {
  stopping() = true;
  std::fputs("Runtime error 203: heap overflow\r\n", stdout);
  terminateProgram(203);
}

}  // namespace

void installExitRoutine(ExitRoutine routine) { routines().push_back(routine); }

bool stoppingOnError() { return stopping(); }

void resetExitRoutinesForTesting() {
  routines().clear();
  terminating() = false;
  stopping() = false;
}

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
  reportFaultCount();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exitCode & 0xFF);
}

void terminateBySignal(int signalNumber) {
  runExitRoutines();
  std::fflush(stdout);
  std::fflush(stderr);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
  std::_Exit(128 + (signalNumber & 0x7F));
}

void ioStop(int dosError, std::string_view what) {
  std::string line = "Runtime error " + std::to_string(dosError);
  if (!what.empty()) line += ": " + std::string(what);
  line += "\r\n";
  std::fputs(line.c_str(), stdout);
  stopping() = true;
  terminateProgram(dosError);
}

void installHeapHandler() { std::set_new_handler(heapExhausted); }

HeapCheckedByCaller::HeapCheckedByCaller() : saved_(std::set_new_handler(nullptr)) {}

HeapCheckedByCaller::~HeapCheckedByCaller() { std::set_new_handler(saved_); }

}  // namespace vorlan::platform
