// A small RAM file system mounted over a test directory, for runs that must
// meet a full disk or a read-only one as they really happen. Mounting needs
// the rights to mount (root in the test container); without them available()
// is false and the test says so and skips.
#pragma once

#include <cstdint>
#include <string>

namespace vorlan::test {

class SmallFileSystem {
 public:
  // Mounts a tmpfs of `bytes` (rounded up to pages) on `directory`, which
  // must exist and be empty.
  SmallFileSystem(const std::string& directory, uint64_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool available() const { return mounted_; }
  // Makes the file system read-only, or writable again.
  bool setReadOnly(bool readOnly);
  // Bytes still free for an ordinary file.
  uint64_t freeBytes() const;

 private:
  std::string directory_;
  uint64_t bytes_ = 0;
  bool mounted_ = false;
};

}  // namespace vorlan::test
