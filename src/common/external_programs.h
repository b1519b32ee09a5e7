// Running the archivers and the command interpreter as child programs.
//
// A command line is "program arguments": the program is found along PATH and
// started directly with the argument text split into words at blanks. No shell
// ever sees the text, so names taken from mail cannot smuggle in commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace vorlan {

struct ExternalProgramsState {
  // DOS error of the last start attempt; 0 when the program ran. Callers read
  // it after runProgram / runCommandInterpreter.
  int startError = 0;
  // How the last program that ran was ended by this program, if it was: its
  // PROGRAMTIMEOUT ran out, the caller's watch stopped it, or a signal that
  // ends this program came meanwhile (its number).
  bool timedOut = false;
  bool stopped = false;
  int interruptedBy = 0;
};

extern ExternalProgramsState externalPrograms;
void resetExternalPrograms();

// Exit status: low byte the exit code, high byte how the program ended
// (0 normal, 1 Ctrl-Break, 2 critical error). A program ended by a signal has
// no exit code; its low byte is then the signal number, so the log shows it.
constexpr uint16_t kEndedByCtrlBreak = 0x100;
constexpr uint16_t kEndedByCriticalError = 0x200;

// The time limit is the caller's (PROGRAMTIMEOUT); 0 sets none.
uint16_t runProgram(std::string_view commandLine, unsigned timeLimitSeconds);
// As runProgram, with the child's working directory, watch and time limit given.
uint16_t runProgram(std::string_view commandLine, const platform::ChildOptions& options);
uint16_t runCommandInterpreter(std::string_view arguments, unsigned timeLimitSeconds);

// The names tried for `program` along `pathValue`, in order. Empty when the
// name is used as written (it names a directory or drive, or PATH is empty).
std::vector<std::string> programCandidates(std::string_view program, std::string_view pathValue);

// Where the program of a command line ("PKUNZIP /ON") is found, as
// runProgram looks for it: the name it would start, or empty when there is
// none.
std::string findProgram(std::string_view commandLine);

// Why a child program did not do its work, in words, for the log line that
// explains a problem line: the program of `commandLine` was not found on
// PATH, could not be started, was ended by a signal, or ended with an exit
// code (with what that code means from the archiver front-ends).
std::string programFailureText(std::string_view commandLine, uint16_t status, int startError);

// The argument text as the words the child receives.
std::vector<std::string> splitArguments(std::string_view text);

}  // namespace vorlan
