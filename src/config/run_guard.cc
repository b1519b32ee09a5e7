/*
 * Stops a run early when another run holds the working directory or when configured directories
 * fail their check. The lock lives in a file-level object, so it outlasts the function that takes
 * it, and settings must be filled first because LOCKWAIT is read here.
 */
#include "config/run_guard.h"

#include <string>
#include <vector>

#include "common/log.h"
#include "config/directory_check.h"
#include "config/settings.h"
#include "platform/console.h"
#include "platform/directory_lock.h"
#include "platform/dos_error.h"
#include "platform/exit.h"

namespace vorlan {
namespace {

// Held until the process ends; the kernel lets go of it then.
platform::DirectoryLock systemDirectoryLock;

}  // namespace

void lockSystemDirectory() {
  // The first try does not wait, so the notice appears before any long pause.
  int e = platform::lockDirectory("", 0, systemDirectoryLock);
  if (e == platform::kLockViolation && settings.LOCKWAIT > 0) {
    platform::consoleWrite("Another VORLAN run is busy in this directory; waiting up to " +
                           std::to_string(settings.LOCKWAIT) + " seconds");
    platform::consoleLineEnd();
    e = platform::lockDirectory("", settings.LOCKWAIT, systemDirectoryLock);
  }
  if (e == platform::kOk || e == platform::kInvalidFunction) return;  // no locking here: go on
  if (e != platform::kLockViolation) platform::ioStop(e, "locking the system directory");
  logLine("Another VORLAN run is busy in this directory; gave up after LOCKWAIT " +
          std::to_string(settings.LOCKWAIT) + ", nothing done");
  platform::terminateProgram(kExitAnotherRunBusy);
}

void requireConfiguredDirectories() {
  const std::vector<DirectoryProblem> problems = checkConfiguredDirectories();
  if (problems.empty()) return;
  // All problems but the last are logged here, because fatalError ends the run: of three, two are
  // logged and the third is passed on.
  for (size_t i = 0; i + 1 < problems.size(); ++i) logLine(fatalErrorLine(problems[i].text));
  fatalError(problems.back().text);
}

}  // namespace vorlan
