/*
 * Holds an exclusive flock on a directory through a descriptor opened for it. lockDirectory leaves
 * that descriptor in the DirectoryLock, and unlockDirectory closes it, which drops the lock.
 */
#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/file.h"

namespace vorlan::platform {

int lockDirectory(std::string_view dosName, int waitSeconds, DirectoryLock& lock) {
  std::string name(dosName.empty() ? "." : dosName);
  std::string host;
  int resolveError = 0;
  const int fd = openDirectoryDescriptor(name, &host, &resolveError);
  if (resolveError != 0) return resolveError;
  if (fd < 0) return dosErrorFromErrno(errno);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  for (;;) {
    // An injected error stands in for the flock call, so an injected 33 is retried like a real
    // one.
    int e = injectedFault(FaultOp::kLock);
    if (e == 0) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock.fd = fd;
        return kOk;
      }
      e = errno == EWOULDBLOCK ? kLockViolation
          : (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) ? kInvalidFunction
                                                                         : dosErrorFromErrno(errno);
    }
    // Waiting helps only against another holder. With waitSeconds 0 the deadline has passed by
    // now, so one attempt is made.
    if (e != kLockViolation || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return e;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void unlockDirectory(DirectoryLock& lock) {
  if (lock.fd < 0) return;
  ::close(lock.fd);
  // Makes a second unlock do nothing instead of closing a reused descriptor number.
  lock.fd = -1;
}

}  // namespace vorlan::platform
