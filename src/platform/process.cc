#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/path.h"

extern char** environ;

namespace vorlan::platform {

ChildResult runChild(const std::string& hostProgram, const std::vector<std::string>& args) {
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
  std::fflush(stderr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, hostProgram.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    result.startError = rc == ENOMEM ? kNotEnoughMemory : dosErrorFromErrno(rc);
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.startError = dosErrorFromErrno(errno);
      return result;
    }
  }
  forgetDirectoryListings();
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signalNumber = WTERMSIG(status);
  }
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
