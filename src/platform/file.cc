#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/path.h"

namespace vorlan::platform {
namespace {

// Inbound packets and the base are read front to back in short pieces: a
// quarter of a megabyte to a read keeps the calls few on a hub's large
// packets and costs one buffer while a file is read.
constexpr size_t kReadAheadSize = 256 * 1024;

// Writing through a handle opened for reading is "access denied" to DOS.
int writeError(int err) { return err == EBADF ? kAccessDenied : dosErrorFromErrno(err); }

// ENOENT on a name whose directory is missing is "path not found" in DOS terms.
int openError(int err, const std::string& hostPath) {
  if (err == ENOENT) {
    std::string dir, file;
    splitPath(hostPath, dir, file);
    if (!dir.empty()) {
      struct stat st;
      std::string d = dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
      if (::stat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
    }
  }
  return dosErrorFromErrno(err);
}

// stat() of the name as spelled. What stands there is what the name
// resolves to, so a success answers for the looked-up name too.
bool statSpelled(std::string_view dosName, struct stat& st) {
  const std::string spelled = spelledHostPath(dosName);
  return !spelled.empty() && ::stat(spelled.c_str(), &st) == 0;
}

}  // namespace

File::~File() { close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    readAhead_ = other.readAhead_;
    readStart_ = other.readStart_;
    readBuffer_ = std::move(other.readBuffer_);
    pos_ = other.pos_;
    bufferStart_ = other.bufferStart_;
    sizeOnDisk_ = other.sizeOnDisk_;
    path_ = std::move(other.path_);
    buffering_ = other.buffering_;
    buffer_ = std::move(other.buffer_);
    other.fd_ = -1;
    other.buffer_.clear();
    other.readBuffer_.clear();
  }
  return *this;
}

int File::open(std::string_view dosName, OpenMode mode) {
  close();
  const bool creating = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew;
  if (int f = injectedFault(creating ? FaultOp::kCreate : FaultOp::kOpen)) return f;
  // A name spelled as it stands on disk resolves to itself, so an existing
  // file is opened as written first, saving the look-up. Whatever fails
  // goes the long way, which reports as before. Creating looks first: it
  // must find and use another spelling of the name where one stands, and
  // the files made here are mostly new.
  if (!creating) {
    const std::string spelled = spelledHostPath(dosName);
    if (!spelled.empty()) {
      // Opened, the file is the one the name resolves to, whatever it is.
      const int e = openResolved(spelled, mode, true);
      if (e != kFileNotFound) return e;
    }
  }
  ResolvedPath r = resolvePath(dosName, NameExpected::kNew);
  if (r.error != 0) return r.error;
  return openResolved(r.path, mode);
}

int File::openHost(const std::string& hostPath, OpenMode mode) {
  close();
  if (int f = injectedFault(mode == OpenMode::kCreate || mode == OpenMode::kCreateNew
                                ? FaultOp::kCreate : FaultOp::kOpen)) {
    return f;
  }
  return openResolved(hostPath, mode);
}

// With `openedOrNot`, kFileNotFound says the open itself failed, and only that.
int File::openResolved(const std::string& hostPath, OpenMode mode, bool openedOrNot) {
  const ResolvedPath r{hostPath, 0};
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case OpenMode::kAppend: flags |= O_WRONLY | O_APPEND; break;
  }
  int fd = ::open(r.path.c_str(), flags, 0666);
  if (fd < 0) return openedOrNot ? kFileNotFound : openError(errno, r.path);
  // O_CREAT with O_EXCL made a new, empty, regular file: nothing to ask.
  struct stat st = {};
  st.st_mode = S_IFREG;
  if (mode != OpenMode::kCreateNew && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return kAccessDenied;  // directories and devices are not files to DOS
  }
  if (mode == OpenMode::kCreate || mode == OpenMode::kCreateNew) noteCreatedFile(r.path);
  fd_ = fd;
  readBuffer_.clear();
  path_ = r.path;
  pos_ = 0;
  sizeOnDisk_ = st.st_size;
  if (mode == OpenMode::kAppend) pos_ = st.st_size;
  return kOk;
}

int File::read(void* buffer, size_t n, size_t* got) {
  *got = 0;
  if (fd_ < 0) return kFileNotOpen;
  if (int e = flushBuffer()) return e;
  if (int f = injectedFault(FaultOp::kRead)) return f;
  auto* p = static_cast<unsigned char*>(buffer);
  if (readAhead_ && n < kReadAheadSize) {
    while (*got < n) {
      const int64_t held = static_cast<int64_t>(readBuffer_.size());
      if (pos_ < readStart_ || pos_ >= readStart_ + held) {
        readBuffer_.resize(kReadAheadSize);
        ssize_t r;
        do {
          r = ::pread(fd_, readBuffer_.data(), kReadAheadSize, pos_);
        } while (r < 0 && errno == EINTR);
        if (r < 0) {
          readBuffer_.clear();
          return dosErrorFromErrno(errno);
        }
        readBuffer_.resize(static_cast<size_t>(r));
        readStart_ = pos_;
        if (r == 0) break;
        continue;
      }
      const size_t at = static_cast<size_t>(pos_ - readStart_);
      const size_t take = std::min(n - *got, readBuffer_.size() - at);
      std::memcpy(p + *got, readBuffer_.data() + at, take);
      *got += take;
      pos_ += static_cast<int64_t>(take);
    }
    return kOk;
  }
  while (*got < n) {
    ssize_t r = ::pread(fd_, p + *got, n - *got, pos_);
    if (r < 0) {
      if (errno == EINTR) continue;
      return dosErrorFromErrno(errno);
    }
    if (r == 0) break;
    *got += static_cast<size_t>(r);
    pos_ += r;
  }
  return kOk;
}

int File::readExact(void* buffer, size_t n) {
  size_t got = 0;
  if (int e = read(buffer, n, &got)) return e;
  return got == n ? kOk : kReadPastEnd;
}

void File::setReadAhead(bool on) {
  readAhead_ = on;
  readBuffer_.clear();
}

// The one place bytes reach a file: all of them, at `offset`, through
// interrupted and short writes.
int File::writeFully(const unsigned char* data, size_t n, int64_t offset) {
  readBuffer_.clear();
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(fd_, data + done, n - done, offset + static_cast<int64_t>(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return writeError(errno);
    }
    if (w == 0) return kDiskWriteError;
    done += static_cast<size_t>(w);
  }
  sizeOnDisk_ = std::max<int64_t>(sizeOnDisk_, offset + static_cast<int64_t>(n));
  return kOk;
}

int File::writeGathered(const ByteSpan* spans, size_t count, int64_t offset) {
  readBuffer_.clear();
  constexpr size_t kMostPerCall = 1024;  // IOV_MAX on Linux
  struct iovec iov[kMostPerCall];
  int64_t at = offset;
  size_t next = 0;      // first span not wholly written
  size_t doneInIt = 0;  // bytes of it written
  while (next < count) {
    size_t k = 0;
    for (size_t i = next; i < count && k < kMostPerCall; ++i, ++k) {
      const size_t skip = i == next ? doneInIt : 0;
      iov[k].iov_base = const_cast<unsigned char*>(static_cast<const unsigned char*>(spans[i].data) + skip);
      iov[k].iov_len = spans[i].size - skip;
    }
    ssize_t w = ::pwritev(fd_, iov, static_cast<int>(k), at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return writeError(errno);
    }
    if (w == 0 && k > 0) {
      size_t left = 0;
      for (size_t i = 0; i < k; ++i) left += iov[i].iov_len;
      if (left > 0) return kDiskWriteError;
    }
    at += w;
    size_t moved = static_cast<size_t>(w);
    while (next < count && moved >= spans[next].size - doneInIt) {
      moved -= spans[next].size - doneInIt;
      ++next;
      doneInIt = 0;
    }
    doneInIt += moved;
  }
  sizeOnDisk_ = std::max<int64_t>(sizeOnDisk_, at);
  return kOk;
}

int File::writeSpans(const ByteSpan* spans, size_t count) {
  if (fd_ < 0) return kFileNotOpen;
  if (int f = injectedFault(FaultOp::kWrite)) return f;
  if (int e = flushBuffer()) return e;
  const int64_t start = pos_;
  if (int e = writeGathered(spans, count, start)) return e;
  for (size_t i = 0; i < count; ++i) pos_ += static_cast<int64_t>(spans[i].size);
  return kOk;
}

int File::flushBuffer() {
  if (buffer_.empty()) return kOk;
  const int e = writeFully(buffer_.data(), buffer_.size(), bufferStart_);
  buffer_.clear();
  return e;
}

int File::write(const void* buffer, size_t n) {
  if (fd_ < 0) return kFileNotOpen;
  if (int f = injectedFault(FaultOp::kWrite)) return f;
  const auto* p = static_cast<const unsigned char*>(buffer);
  if (buffering_ && n < kWriteBuffer) {
    // The buffer holds [bufferStart_, bufferStart_ + size); a seek within it
    // leaves pos_ inside, and this write then overlays what is held there.
    if (buffer_.empty()) bufferStart_ = pos_;
    size_t at = static_cast<size_t>(pos_ - bufferStart_);
    if (at + n > kWriteBuffer) {
      if (int e = flushBuffer()) return e;
      bufferStart_ = pos_;
      at = 0;
    }
    const size_t over = std::min(n, buffer_.size() - at);
    std::memcpy(buffer_.data() + at, p, over);
    buffer_.insert(buffer_.end(), p + over, p + n);
    pos_ += static_cast<int64_t>(n);
    return kOk;
  }
  if (int e = flushBuffer()) return e;
  if (int e = writeFully(p, n, pos_)) return e;
  pos_ += static_cast<int64_t>(n);
  return kOk;
}

int File::seek(int64_t position) {
  if (fd_ < 0) return kFileNotOpen;
  if (position < 0) return kAccessDenied;
  if (position == pos_) return kOk;
  // A packet steps back over its two terminator bytes after every message;
  // within the held bytes that costs no write.
  if (!buffer_.empty() && position >= bufferStart_ &&
      position <= bufferStart_ + static_cast<int64_t>(buffer_.size())) {
    pos_ = position;
    return kOk;
  }
  if (int e = flushBuffer()) return e;
  pos_ = position;
  return kOk;
}

int File::size(int64_t* out) {
  *out = 0;
  if (fd_ < 0) return kFileNotOpen;
  if (int e = flushBuffer()) return e;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return dosErrorFromErrno(errno);
  *out = st.st_size;
  return kOk;
}

int File::truncate(int64_t length) {
  if (fd_ < 0) return kFileNotOpen;
  if (int e = flushBuffer()) return e;
  readBuffer_.clear();
  if (::ftruncate(fd_, length) != 0) return dosErrorFromErrno(errno);
  sizeOnDisk_ = length;
  return kOk;
}

int File::flush() {
  if (fd_ < 0) return kFileNotOpen;
  return flushBuffer();
}

bool File::replacedOnDisk() const {
  if (fd_ < 0) return false;
  struct stat held, named;
  if (::fstat(fd_, &held) != 0) return false;
  if (::stat(path_.c_str(), &named) != 0) return true;
  return held.st_dev != named.st_dev || held.st_ino != named.st_ino;
}

int File::sync() {
  if (fd_ < 0) return kFileNotOpen;
  if (int e = flushBuffer()) return e;
  if (int f = injectedFault(FaultOp::kWrite)) return f;
  if (::fsync(fd_) != 0) return dosErrorFromErrno(errno);
  return kOk;
}

int File::close() {
  if (fd_ < 0) return kOk;
  int e = flushBuffer();
  if (::close(fd_) != 0 && e == 0) e = dosErrorFromErrno(errno);
  fd_ = -1;
  buffer_.clear();
  readBuffer_.clear();
  if (e == 0) e = injectedFault(FaultOp::kClose);
  return e;
}

int File::setWriteBuffering(bool on) {
  int e = on ? kOk : flushBuffer();
  buffering_ = on;
  if (on) buffer_.reserve(kWriteBuffer);
  return e;
}

static int rangeLock(int fd, short type, int64_t offset, int64_t length) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  for (;;) {
    if (::fcntl(fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &fl) == 0) return kOk;
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
      return kInvalidFunction;
    }
    return dosErrorFromErrno(errno);
  }
}

int File::lockRange(int64_t offset, int64_t length) {
  if (fd_ < 0) return kFileNotOpen;
  if (int e = flushBuffer()) return e;
  if (int f = injectedFault(FaultOp::kLock)) return f;
  return rangeLock(fd_, F_WRLCK, offset, length);
}

int File::unlockRange(int64_t offset, int64_t length) {
  if (fd_ < 0) return kFileNotOpen;
  if (int e = flushBuffer()) return e;
  return rangeLock(fd_, F_UNLCK, offset, length);
}

int deleteFile(std::string_view dosName) {
  if (int f = injectedFault(FaultOp::kDelete)) return f;
  // Removed as spelled, it was the file the name resolves to; a directory
  // is never unlinked, and anything else goes the long way.
  const std::string spelled = spelledHostPath(dosName);
  if (!spelled.empty() && ::unlink(spelled.c_str()) == 0) return kOk;
  ResolvedPath r = resolvePath(dosName);
  if (r.error != 0) return r.error;
  struct stat st;
  if (::lstat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessDenied;
  if (::unlink(r.path.c_str()) != 0) return openError(errno, r.path);
  return kOk;
}

namespace {

// Both names of a rename, resolved; the first error of either, else 0.
int resolveRename(std::string_view from, std::string_view to, ResolvedPath& a, ResolvedPath& b) {
  a = resolvePath(from);
  if (a.error != 0) return a.error;
  b = resolvePath(to);
  return b.error;
}

}  // namespace

int renameFile(std::string_view from, std::string_view to) {
  if (int f = injectedFault(FaultOp::kRename)) return f;
  ResolvedPath a, b;
  if (int e = resolveRename(from, to, a, b)) return e;
  if (::renameat2(AT_FDCWD, a.path.c_str(), AT_FDCWD, b.path.c_str(), RENAME_NOREPLACE) == 0) {
    return kOk;
  }
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // File systems without RENAME_NOREPLACE: link and unlink keep the same promise.
    if (::link(a.path.c_str(), b.path.c_str()) != 0) {
      err = errno;
      return err == EEXIST ? kAccessDenied : openError(err, b.path);
    }
    ::unlink(a.path.c_str());
    return kOk;
  }
  if (err == EEXIST) return kAccessDenied;
  // ENOENT names either side: a missing source is "file not found", a missing
  // target directory "path not found".
  struct stat st;
  if (err == ENOENT && ::lstat(a.path.c_str(), &st) == 0) return openError(err, b.path);
  return openError(err, a.path);
}

int replaceFile(std::string_view from, std::string_view to) {
  if (int f = injectedFault(FaultOp::kRename)) return f;
  struct stat st;
  // A target that stands as spelled is its own resolution, and a source
  // renamed as spelled was its own too.
  const std::string spelledFrom = spelledHostPath(from);
  const std::string spelledTo = spelledHostPath(to);
  if (!spelledFrom.empty() && !spelledTo.empty() && ::lstat(spelledTo.c_str(), &st) == 0 &&
      !S_ISDIR(st.st_mode) && ::rename(spelledFrom.c_str(), spelledTo.c_str()) == 0) {
    return kOk;
  }
  ResolvedPath a, b;
  if (int e = resolveRename(from, to, a, b)) return e;
  if (::lstat(b.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessDenied;
  if (::rename(a.path.c_str(), b.path.c_str()) == 0) return kOk;
  return openError(errno, a.path);
}

int openDirectoryDescriptor(std::string_view dosName, std::string* hostPath, int* resolveError) {
  *resolveError = 0;
  // A directory that opens as spelled is the one the name resolves to.
  *hostPath = spelledHostPath(dosName);
  int fd = hostPath->empty() ? -1 : ::open(hostPath->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) return fd;
  ResolvedPath r = resolvePath(dosName);
  *resolveError = r.error;
  if (r.error != 0) return -1;
  *hostPath = r.path;
  return ::open(r.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int syncDirectory(std::string_view dosName) {
  std::string name(dosName.empty() ? "." : dosName);
  while (name.size() > 1 && isPathSeparator(name.back())) name.pop_back();
  std::string host;
  int resolveError = 0;
  const int fd = openDirectoryDescriptor(name, &host, &resolveError);
  if (resolveError != 0) return resolveError;
  if (fd < 0) return openError(errno, host);
  int e = ::fsync(fd) == 0 ? kOk : dosErrorFromErrno(errno);
  ::close(fd);
  return e;
}

int makeDirectory(std::string_view dosName) {
  if (int f = injectedFault(FaultOp::kCreate)) return f;
  std::string name(dosName);
  while (name.size() > 1 && isPathSeparator(name.back())) name.pop_back();
  ResolvedPath r = resolvePath(name);
  if (r.error != 0) return r.error;
  if (::mkdir(r.path.c_str(), 0777) != 0) {
    return errno == EEXIST ? kAccessDenied : openError(errno, r.path);
  }
  return kOk;
}

int fileAgeSeconds(std::string_view dosName, int64_t* age) {
  struct stat st;
  if (!statSpelled(dosName, st)) {
    ResolvedPath r = resolvePath(dosName, NameExpected::kNew);
    if (r.error != 0) return r.error;
    if (::stat(r.path.c_str(), &st) != 0) return openError(errno, r.path);
  }
  *age = static_cast<int64_t>(std::time(nullptr)) - static_cast<int64_t>(st.st_mtime);
  return kOk;
}

namespace {

// stat() of what the name resolves to, asking about the spelled name once.
bool statResolved(std::string_view dosName, struct stat& st) {
  if (statSpelled(dosName, st)) return true;
  const ResolvedPath r = resolvePath(dosName, NameExpected::kNew);
  return r.error == 0 && r.path != spelledHostPath(dosName) && ::stat(r.path.c_str(), &st) == 0;
}

}  // namespace

bool fileExists(std::string_view dosName) {
  struct stat st;
  return statResolved(dosName, st) && S_ISREG(st.st_mode);
}

bool directoryExists(std::string_view dosName) {
  std::string name(dosName);
  if (name.empty()) return true;
  while (name.size() > 1 && isPathSeparator(name.back())) name.pop_back();
  struct stat st;
  return statResolved(name, st) && S_ISDIR(st.st_mode);
}

bool directoryWritable(std::string_view dosName) {
  std::string name(dosName);
  while (name.size() > 1 && isPathSeparator(name.back())) name.pop_back();
  if (name.empty()) name = ".";
  const std::string spelled = spelledHostPath(name);
  if (!spelled.empty() && ::access(spelled.c_str(), W_OK | X_OK) == 0) return true;
  ResolvedPath r = resolvePath(name);
  return r.error == 0 && ::access(r.path.c_str(), W_OK | X_OK) == 0;
}

int readWholeFile(std::string_view dosName, std::string* out) {
  out->clear();
  File f;
  if (int e = f.open(dosName, OpenMode::kRead)) return e;
  int64_t n = 0;
  if (int e = f.size(&n)) return e;
  out->resize(static_cast<size_t>(n));
  size_t got = 0;
  if (int e = f.read(out->data(), out->size(), &got)) return e;
  out->resize(got);
  return f.close();
}

int writeWholeFile(std::string_view dosName, std::string_view data) {
  File f;
  if (int e = f.open(dosName, OpenMode::kCreate)) return e;
  if (int e = f.write(data)) return e;
  return f.close();
}

}  // namespace vorlan::platform
