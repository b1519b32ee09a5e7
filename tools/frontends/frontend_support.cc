/*
 * Turns the words of a DOS command line into an action with names, resolves those names, and finds
 * and runs the host program for it. Words pass through parseLetterCommand, or straight into
 * commandWithNames, which drops switches and checks the number of names. The working directory is
 * state shared by the whole process: absoluteHostPath reads it and runToolIn changes it for the
 * length of a run, so relative names must be made absolute before that. Failures come back as
 * empty strings, kInvalid or exit codes.
 */
#include "frontend_support.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/path.h"
#include "platform/process.h"

namespace vorlan::frontend {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string currentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

}  // namespace

// stat follows links, so a link equals its target. A path that cannot be examined equals nothing,
// not even itself.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void detachConsoleInput() {
  int fd = ::open("/dev/null", O_RDONLY);
  if (fd < 0) return;
  // If descriptor 0 was closed at the start, open returns 0 itself; closing it then would undo the
  // work.
  if (fd != 0) {
    ::dup2(fd, 0);
    ::close(fd);
  }
}

bool isSwitch(std::string_view word) {
  if (word.size() < 2) return false;
  if (word[0] == '-') return true;
  // "/SRV" is just short enough for a switch; "/X.Z" is too, but its dot makes it a name.
  if (word[0] != '/' || word.size() > 4) return false;
  return word.substr(1).find_first_of("/\\.") == std::string_view::npos;
}

std::vector<std::string> nameWords(const std::vector<std::string>& words) {
  std::vector<std::string> names;
  for (const std::string& w : words) {
    if (!isSwitch(w)) names.push_back(w);
  }
  return names;
}

ArchiverCommand commandWithNames(Action action, const std::vector<std::string>& words) {
  ArchiverCommand command{action, nameWords(words)};
  size_t n = command.names.size();
  // "A X.ARJ" leaves one name and turns invalid. The names stay filled in even then, so callers
  // must look at the action first.
  if ((action == Action::kExtract && n != 1) || (action == Action::kAdd && n < 2)) {
    command.action = Action::kInvalid;
  }
  return command;
}

ArchiverCommand parseLetterCommand(const std::vector<std::string>& words) {
  if (words.empty()) return {};
  Action action = Action::kInvalid;
  if (sameWordIgnoringCase(words[0], "e") || sameWordIgnoringCase(words[0], "x")) {
    action = Action::kExtract;
  } else if (sameWordIgnoringCase(words[0], "a")) {
    action = Action::kAdd;
  }
  // The command letter is no switch, so it is skipped here; otherwise it would count as a name.
  return commandWithNames(action, {words.begin() + 1, words.end()});
}

bool sameWordIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::string absoluteHostPath(std::string_view dosName) {
  platform::ResolvedPath resolved = platform::resolvePath(dosName);
  if (resolved.error != 0) return {};
  // A relative path would point elsewhere once runToolIn has changed directory.
  if (!resolved.path.empty() && resolved.path[0] == '/') return resolved.path;
  return currentDirectory() + "/" + resolved.path;
}

std::string findTool(const std::string& tool) {
  std::string self = "/proc/self/exe";
  std::string path = platform::getEnvironment("PATH");
  if (path.empty()) path = "/usr/bin:/bin";
  size_t start = 0;
  // After the last entry, start becomes size + 1 and ends the loop: "/a:/b" (size 5) gives starts
  // 0, 3 and 6.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      std::string candidate = path.substr(start, end - start) + "/" + tool;
      if (platform::isReadableFile(candidate) && ::access(candidate.c_str(), X_OK) == 0 &&
          !sameFile(candidate, self)) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return {};
}

std::string requireTool(std::string_view program, const std::string& tool, std::string_view package) {
  std::string found = findTool(tool);
  if (found.empty()) complain(program, tool + " is not installed (Debian package " + std::string(package) + ")");
  return found;
}

int runToolIn(const std::string& directory, const std::string& tool,
              const std::vector<std::string>& args) {
  std::string home = currentDirectory();
  if (::chdir(directory.c_str()) != 0) return kExitHostFailure;
  // The tool stays in this front-end's process group: whoever ends the
  // front-end and its group (vorlan, when its time is up) ends the tool too.
  platform::ChildOptions options;
  options.ownSession = false;
  platform::ChildResult child = platform::runChild(tool, args, options);
  // Without the way back, later relative paths would be wrong, so this failure outranks the tool's
  // own result.
  if (::chdir(home.c_str()) != 0) return kExitHostFailure;
  if (child.startError != 0 || !child.exited) return kExitToolFailed;
  return child.exitCode;
}

void complain(std::string_view program, std::string_view text) {
  // A string_view need not end in a zero byte, hence the explicit lengths.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(text.size()), text.data());
}

std::vector<std::string> argumentWords(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
}

}  // namespace vorlan::frontend
