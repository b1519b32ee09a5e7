#include "common/external_programs.h"

#include <csignal>

#include "platform/dos_error.h"
#include "platform/module_state.h"
#include "platform/path.h"
#include "platform/process.h"

namespace vorlan {

ExternalProgramsState externalPrograms;

void resetExternalPrograms() { externalPrograms = ExternalProgramsState{}; }

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kShared, "external programs", resetExternalPrograms);

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool namesLocation(std::string_view program) {
  return program.find_first_of("\\:/") != std::string_view::npos;
}

// A DOS-style PATH ("C:\DOS;C:\UTIL", drive letters mapped by the platform
// layer) is split at ";"; a host PATH at ":". A host path never holds ";",
// while splitting a DOS PATH at ":" would tear its drive letters off.
struct PathEntries {
  std::vector<std::string> entries;
  char joiner;  // put between an entry and a program name
};

PathEntries pathEntries(std::string_view pathValue) {
  bool dosStyle = pathValue.find(';') != std::string_view::npos;
  char separator = dosStyle ? ';' : ':';
  std::vector<std::string> entries;
  size_t start = 0;
  while (start <= pathValue.size()) {
    size_t end = pathValue.find(separator, start);
    if (end == std::string_view::npos) end = pathValue.size();
    // An empty entry would mean the current directory to a POSIX shell and the
    // root to DOS; neither is meant, so it is skipped.
    if (end > start) entries.emplace_back(pathValue.substr(start, end - start));
    start = end + 1;
  }
  return PathEntries{entries, dosStyle ? '\\' : '/'};
}

uint16_t exitStatusOf(const platform::ChildResult& child) {
  if (child.signaled) {
    uint16_t how = child.signalNumber == SIGINT ? kEndedByCtrlBreak : kEndedByCriticalError;
    return static_cast<uint16_t>(how | (child.signalNumber & 0xFF));
  }
  return static_cast<uint16_t>(child.exitCode & 0xFF);
}

uint16_t startHost(const std::string& hostProgram, std::string_view arguments,
                   const platform::ChildOptions& given) {
  platform::ChildResult child = platform::runChild(hostProgram, splitArguments(arguments), given);
  externalPrograms.startError = child.startError;
  externalPrograms.timedOut = child.timedOut;
  externalPrograms.stopped = child.stopped;
  externalPrograms.interruptedBy = child.interruptedBy;
  if (child.startError != 0) return 0;
  return exitStatusOf(child);
}

uint16_t start(std::string_view dosProgram, std::string_view arguments,
               const platform::ChildOptions& given) {
  platform::ResolvedPath resolved = platform::resolvePath(dosProgram);
  if (resolved.error != 0) {
    externalPrograms.startError = resolved.error;
    return 0;
  }
  return startHost(resolved.path, arguments, given);
}

// The first candidate on PATH that is a readable file: its name as found,
// and the host path it was found at.
struct FoundProgram {
  std::string name;
  std::string hostPath;
};

FoundProgram findOnPath(std::string_view program, const std::string& pathValue) {
  for (const std::string& candidate : programCandidates(program, pathValue)) {
    platform::ResolvedPath resolved = platform::resolvePath(candidate);
    if (resolved.error == 0 && resolved.onDisk && platform::isReadableFile(resolved.path)) {
      return {candidate, resolved.path};
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> splitArguments(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    size_t begin = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    if (i > begin) words.emplace_back(text.substr(begin, i - begin));
  }
  return words;
}

std::vector<std::string> programCandidates(std::string_view program, std::string_view pathValue) {
  std::vector<std::string> candidates;
  if (program.empty() || namesLocation(program)) return candidates;
  bool hasExtension = program.find('.') != std::string_view::npos;
  PathEntries path = pathEntries(pathValue);
  for (const std::string& entry : path.entries) {
    std::string base = entry;
    if (!platform::isPathSeparator(base.back())) base += path.joiner;
    base += program;
    if (hasExtension) {
      candidates.push_back(base);
    } else {
      candidates.push_back(base + ".EXE");
      candidates.push_back(base + ".COM");
      // Linux programs carry no DOS extension: the bare name comes last in
      // each directory, so a real .EXE or .COM there still wins.
      candidates.push_back(base);
    }
  }
  return candidates;
}

uint16_t runProgram(std::string_view commandLine, unsigned timeLimitSeconds) {
  platform::ChildOptions options;
  options.timeLimitSeconds = timeLimitSeconds;
  return runProgram(commandLine, options);
}

uint16_t runProgram(std::string_view commandLine, const platform::ChildOptions& options) {
  externalPrograms.timedOut = externalPrograms.stopped = false;
  externalPrograms.interruptedBy = 0;
  // The text is used in full: cutting the program path at 79 and the arguments
  // at 126 characters, as DOS did, would break long host paths silently.
  size_t space = commandLine.find(' ');
  std::string_view program = commandLine.substr(0, space);
  std::string_view arguments =
      space == std::string_view::npos ? std::string_view() : commandLine.substr(space + 1);

  std::string pathValue = platform::getEnvironment("PATH");
  if (namesLocation(program) || pathValue.empty()) return start(program, arguments, options);

  // Started where it was just found: looking the name up again would only
  // read PATH's directory a second time.
  const FoundProgram found = findOnPath(program, pathValue);
  if (!found.name.empty()) return startHost(found.hostPath, arguments, options);
  externalPrograms.startError = platform::kFileNotFound;
  return 0;
}

std::string findProgram(std::string_view commandLine) {
  std::string_view program = commandLine.substr(0, commandLine.find(' '));
  std::string pathValue = platform::getEnvironment("PATH");
  if (namesLocation(program) || pathValue.empty()) {
    platform::ResolvedPath resolved = platform::resolvePath(program);
    const bool there = resolved.error == 0 && platform::isReadableFile(resolved.path);
    return there ? std::string(program) : std::string();
  }
  return findOnPath(program, pathValue).name;
}

std::string programFailureText(std::string_view commandLine, uint16_t status, int startError) {
  const std::string program(commandLine.substr(0, commandLine.find(' ')));
  if (startError == platform::kFileNotFound && !namesLocation(program)) {
    return program + " is not found on PATH (put the archiver front-ends first on PATH)";
  }
  if (startError != 0) {
    return program + " could not be started: " + platform::dosErrorMeaning(startError) +
           " (DOS error " + std::to_string(startError) + ")";
  }
  if ((status & 0xFF00) != 0) {
    return program + " was ended by signal " + std::to_string(status & 0xFF);
  }
  const int code = status & 0xFF;
  // What the archiver front-ends mean by their exit codes; a real archiver
  // has codes of its own.
  static const char* const kFrontendMeaning[] = {
      nullptr,
      "the command line was not understood",
      "the archive or a file was not found",
      "the Linux archiver is not installed",
      "the archiver was killed or wrote no bundle",
      "trouble with its scratch directory",
      "the bundle holds what its archiver would mishandle (an encrypted member, a name it cannot unpack, damaged headers)",
  };
  std::string text = program + " ended with exit code " + std::to_string(code);
  if (code > 0 && code < 7) text += std::string(" (from the front-ends: ") + kFrontendMeaning[code] + ")";
  return text;
}

uint16_t runCommandInterpreter(std::string_view arguments, unsigned timeLimitSeconds) {
  externalPrograms.timedOut = externalPrograms.stopped = false;
  externalPrograms.interruptedBy = 0;
  std::string comspec = platform::getEnvironment("COMSPEC");
  if (comspec.empty()) {
    externalPrograms.startError = platform::kFileNotFound;
    return 0;
  }
  platform::ChildOptions options;
  options.timeLimitSeconds = timeLimitSeconds;
  return start(comspec, arguments, options);
}

}  // namespace vorlan
