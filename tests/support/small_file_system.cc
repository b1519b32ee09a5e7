/*
 * Mounts a size-limited tmpfs over a directory at construction, remounts it to switch writing off
 * or on, and detaches it at destruction.
 */
#include "support/small_file_system.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace vorlan::test {

namespace {

std::string sizeOption(uint64_t bytes) { return "size=" + std::to_string(bytes) + ",mode=0755"; }

}  // namespace

SmallFileSystem::SmallFileSystem(const std::string& directory, uint64_t bytes)
    : directory_(directory), bytes_(bytes) {
  mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", 0, sizeOption(bytes).c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  // MNT_DETACH lets the unmount succeed even while a file in it is still open.
  if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::setReadOnly(bool readOnly) {
  if (!mounted_) return false;
  const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
  return ::mount("tmpfs", directory_.c_str(), "tmpfs", flags, sizeOption(bytes_).c_str()) == 0;
}

uint64_t SmallFileSystem::freeBytes() const {
  struct statvfs st;
  if (::statvfs(directory_.c_str(), &st) != 0) return 0;
  // f_bavail counts the blocks an unprivileged user may take, in units of f_frsize.
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace vorlan::test
