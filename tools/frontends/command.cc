// The command interpreter as vorlan uses it: "command /C COPY SOURCE TARGET".
// Nothing else is offered; there is no shell behind it.
#include "frontend_support.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/path.h"

using namespace vorlan;
using namespace vorlan::frontend;

namespace {

int fail(std::string_view text) {
  platform::consoleWrite(text);
  platform::consoleLineEnd();
  return 1;
}

int copyFile(const std::vector<std::string>& names) {
  if (names.size() != 2) return fail("Required parameter missing");
  std::string source = absoluteHostPath(names[0]);
  if (source.empty() || !platform::fileExists(source)) return fail("File not found - " + names[0]);
  std::string target = absoluteHostPath(names[1]);
  if (target.empty()) return fail("Invalid drive or path - " + names[1]);
  if (platform::isPathSeparator(names[1].back()) || platform::directoryExists(target)) {
    std::string directory, name;
    platform::splitPath(source, directory, name);
    if (!platform::isPathSeparator(target.back())) target += '/';
    target += name;
  }
  if (sameFile(source, target)) return fail("File cannot be copied onto itself");
  std::string data;
  if (platform::readWholeFile(source, &data) != 0 || platform::writeWholeFile(target, data) != 0) {
    return fail("File creation error - " + names[1]);
  }
  platform::consoleWrite("        1 file(s) copied");
  platform::consoleLineEnd();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  detachConsoleInput();
  std::vector<std::string> words = argumentWords(argc, argv);
  // Unlike the DOS interpreter, a failed COPY ends with exit code 1, so the
  // caller sees the failure instead of a success.
  if (words.size() < 2 || !sameWordIgnoringCase(words[0], "/C")) {
    return fail("usage: command /C COPY SOURCE TARGET");
  }
  if (sameWordIgnoringCase(words[1], "copy")) {
    return copyFile(nameWords({words.begin() + 2, words.end()}));
  }
  return fail("Bad command or file name");
}
