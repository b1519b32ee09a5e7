#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/path.h"

namespace vorlan::platform {
namespace {

// The signals that end this program from outside. While a child runs they
// are caught, so that the child (in its own session, out of the terminal's
// reach) is ended with us instead of running on alone.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile sig_atomic_t pendingSignal = 0;

void noteSignal(int signalNumber) { pendingSignal = signalNumber; }

struct CaughtSignals {
  struct sigaction saved[sizeof kEndingSignals / sizeof kEndingSignals[0]];
  CaughtSignals() {
    pendingSignal = 0;
    struct sigaction catcher {};
    catcher.sa_handler = noteSignal;
    sigemptyset(&catcher.sa_mask);
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
      ::sigaction(kEndingSignals[i], &catcher, &saved[i]);
    }
  }
  ~CaughtSignals() {
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
      ::sigaction(kEndingSignals[i], &saved[i], nullptr);
    }
  }
};

int64_t nowMilliseconds() {
  struct timespec t {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Started without copying this program's memory: a fork copies the page
// tables of the whole heap (the packets held in memory among it) only for
// exec to throw them away, once per archiver run.
int spawnChild(const std::string& program, char* const* argv, const ChildOptions& options, pid_t* pid) {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  if (int e = ::posix_spawnattr_init(&attributes)) return e;
  if (int e = ::posix_spawn_file_actions_init(&actions)) {
    ::posix_spawnattr_destroy(&attributes);
    return e;
  }
  int e = 0;
  if (options.ownSession) e = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  if (e == 0 && !options.workingDirectory.empty()) {
    e = ::posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  if (e == 0) e = ::posix_spawn(pid, program.c_str(), &actions, &attributes, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  return e;
}

void endGroup(pid_t pid, bool ownSession) {
  if (ownSession) ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// Waits for the child, ending it (with everything it started) when its time
// is up, when `watch` says so or when this program is told to end.
int waitFor(pid_t pid, const ChildOptions& options, ChildResult& result) {
  const int64_t deadline =
      options.timeLimitSeconds > 0 ? nowMilliseconds() + int64_t{options.timeLimitSeconds} * 1000 : 0;
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  for (;;) {
    // Looked at without reaping it: while the child is not reaped its number
    // cannot go to another process, so its group is still its own below.
    siginfo_t info {};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      if (pidFd >= 0) ::close(pidFd);
      return errno;
    }
    if (info.si_pid == pid) break;
    bool end = false;
    if (pendingSignal != 0) {
      result.interruptedBy = pendingSignal;
      end = true;
    } else if (deadline != 0 && nowMilliseconds() >= deadline) {
      result.timedOut = true;
      end = true;
    } else if (options.watch && !options.watch()) {
      result.stopped = true;
      end = true;
    }
    if (end) {
      endGroup(pid, options.ownSession);
      break;
    }
    if (pidFd >= 0) {
      struct pollfd p {pidFd, POLLIN, 0};
      ::poll(&p, 1, 100);
    } else {
      struct timespec pause {0, 10 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
  if (pidFd >= 0) ::close(pidFd);
  // Whatever the child started in its session goes with it.
  if (options.ownSession) ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signalNumber = WTERMSIG(status);
  }
  return 0;
}

}  // namespace

ChildResult runChild(const std::string& hostProgram, const std::vector<std::string>& args,
                     const ChildOptions& options) {
  ChildResult result;
  if (!options.foundReadable && !isReadableFile(hostProgram)) {
    result.startError = kFileNotFound;
    return result;
  }
  if (::access(hostProgram.c_str(), X_OK) != 0) {
    result.startError = kAccessDenied;
    return result;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(hostProgram.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  consoleFlush();
  std::fflush(stdout);
  std::fflush(stderr);

  CaughtSignals caught;
  pid_t pid = 0;
  if (int e = spawnChild(hostProgram, argv.data(), options, &pid)) {
    result.startError = e == ENOMEM || e == EAGAIN ? kNotEnoughMemory : dosErrorFromErrno(e);
    return result;
  }
  if (int e = waitFor(pid, options, result)) {
    result.startError = dosErrorFromErrno(e);
    return result;
  }
  forgetDirectoryListings();
  return result;
}

std::string getEnvironment(const char* name, bool* present) {
  const char* v = std::getenv(name);
  if (present != nullptr) *present = v != nullptr;
  return v == nullptr ? std::string() : std::string(v);
}

bool isReadableFile(const std::string& hostPath) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace vorlan::platform

namespace vorlan::platform {

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  return std::string(buffer.data());
}

int processId() { return static_cast<int>(::getpid()); }

}  // namespace vorlan::platform
