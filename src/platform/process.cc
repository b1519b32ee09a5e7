#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// Only async-signal-safe calls between fork and exec. A failure goes back
// to the parent as an errno through the pipe.
[[noreturn]] void becomeChild(const std::string& program, char* const* argv, const ChildOptions& options,
                              int reportFd) {
  if (options.ownSession) ::setsid();
  int error = 0;
  if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) error = errno;
  if (error == 0) {
    ::execv(program.c_str(), argv);
    error = errno;
  }
  ssize_t ignored = ::write(reportFd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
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
  if (!isReadableFile(hostProgram)) {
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

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    result.startError = dosErrorFromErrno(errno);
    return result;
  }
  CaughtSignals caught;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    result.startError = errno == ENOMEM || errno == EAGAIN ? kNotEnoughMemory : dosErrorFromErrno(errno);
    return result;
  }
  if (pid == 0) becomeChild(hostProgram, argv.data(), options, report[1]);
  ::close(report[1]);
  int childError = 0;
  ssize_t got;
  while ((got = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    result.startError = childError == ENOMEM ? kNotEnoughMemory : dosErrorFromErrno(childError);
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
