// A lock on a whole directory for as long as this process lives: flock() on
// the directory itself, so that it leaves no file behind and the kernel drops
// it however the process ends, a kill included; it is never stale. Children
// (archivers) do not inherit it.
#pragma once

#include <string_view>

namespace vorlan::platform {

struct DirectoryLock {
  int fd = -1;
};

// Takes the lock, asking again every fifth of a second for up to
// waitSeconds while another process holds it. Returns 0 when held,
// 33 (lock violation) when the time ran out, 1 where the file system
// cannot lock, or the DOS error of opening the directory.
int lockDirectory(std::string_view dosName, int waitSeconds, DirectoryLock& lock);
void unlockDirectory(DirectoryLock& lock);

}  // namespace vorlan::platform
