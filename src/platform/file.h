// Files as the mail phases use them: DOS open modes, block reads and writes,
// seek, size, and the byte-range lock that shares the message base.
//
// All opens are deny-none: Linux has no share modes, and other programs on the
// base (editors, BBS software) coordinate through the byte-range lock only.
// Every operation returns a DOS error number (0 = success).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::platform {

enum class OpenMode {
  kRead,         // existing file, reading only (finds read-only files too)
  kReadWrite,    // existing file, reading and writing, not truncated
  kCreate,       // create or truncate, reading and writing
  kCreateNew,    // create, failing with 80 when the name exists
  kAppend,       // existing file, writes go to its end
};

// Bytes that lie apart in memory and are written one after another.
struct ByteSpan {
  const void* data;
  size_t size;
};

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  int open(std::string_view dosName, OpenMode mode);
  // Opens a host path that open() resolved earlier (hostPath()), without
  // looking it up again: for files this program reopens many times.
  int openHost(const std::string& hostPath, OpenMode mode);
  bool isOpen() const { return fd_ >= 0; }
  const std::string& hostPath() const { return path_; }
  // Whether the name it was opened by now names another file, or none:
  // another program put a new file in its place.
  bool replacedOnDisk() const;

  // Reads up to n bytes; *got tells how many came (fewer only at end of file).
  int read(void* buffer, size_t n, size_t* got);
  // Reads exactly n bytes or fails with 100 (read past end).
  int readExact(void* buffer, size_t n);
  // Writes all n bytes; a short write is 101.
  int write(const void* buffer, size_t n);
  int write(std::string_view text) { return write(text.data(), text.size()); }
  // The spans in order at the position, gathered into as few calls as the
  // system takes; counted as one write. A short write is 101.
  int writeSpans(const ByteSpan* spans, size_t count);
  int seek(int64_t position);
  int64_t position() const { return pos_; }
  int size(int64_t* out);
  // Where the file ends as far as this handle knows, without asking the
  // system: its size when opened, grown by its own writes and held bytes,
  // set by truncate. Another program's writes are not in it.
  int64_t knownSize() const {
    return buffer_.empty() ? sizeOnDisk_
                           : std::max(sizeOnDisk_, bufferStart_ + static_cast<int64_t>(buffer_.size()));
  }
  int truncate(int64_t length);
  int flush();
  // Writes what is held and asks the kernel to put the file on the disk:
  // for files that must survive a power cut before a later step relies on
  // them.
  int sync();
  int close();

  // Collect small writes in memory until the next read, size or close, or a
  // seek outside the bytes held (a write of kWriteBuffer bytes or more goes
  // straight to the file). Index records are written one at a time and a
  // stored message in many short spans; this keeps them to a few calls.
  // Turning it off writes what is held and reports how that went.
  int setWriteBuffering(bool on);
  static constexpr size_t kWriteBuffer = 16384;

  // Reads ahead in large pieces, for a file read from start to end in small
  // ones. Writing through the file drops what was read ahead.
  void setReadAhead(bool on);

  // Byte-range lock as a POSIX open-file-description lock, so that closing
  // another descriptor of the same file never drops it. Waits in the kernel.
  // Returns 1 where the file system cannot lock.
  int lockRange(int64_t offset, int64_t length);
  int unlockRange(int64_t offset, int64_t length);

 private:
  int flushBuffer();
  int writeFully(const unsigned char* data, size_t n, int64_t offset);
  int writeGathered(const ByteSpan* spans, size_t count, int64_t offset);
  // `openedOrNot`: a failed open is kFileNotFound, whatever the reason.
  int openResolved(const std::string& hostPath, OpenMode mode, bool openedOrNot = false);
  int fd_ = -1;
  bool readAhead_ = false;
  int64_t readStart_ = 0;  // file offset of readBuffer_[0]
  std::vector<unsigned char> readBuffer_;
  int64_t pos_ = 0;
  int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  int64_t sizeOnDisk_ = 0;  // the size at open, grown by what reached the file since
  std::string path_;
  bool buffering_ = false;
  std::vector<unsigned char> buffer_;
};

// Whole-file helpers and directory operations, all on DOS names.
int deleteFile(std::string_view dosName);
// Never replaces an existing target: that is refused with 5, as DOS refuses it.
int renameFile(std::string_view from, std::string_view to);
// Puts `from` in place of `to` in one step, replacing `to` when it exists:
// a reader sees either the old file or the new one, never neither.
int replaceFile(std::string_view from, std::string_view to);
// A read-only descriptor of the directory the name resolves to, for fsync or
// flock. -1 when there is none: *resolveError holds the DOS error when the
// name could not be resolved, else errno is open()'s for *hostPath.
int openDirectoryDescriptor(std::string_view dosName, std::string* hostPath, int* resolveError);
// Makes the directory's entries (creations, renames, deletions) durable.
int syncDirectory(std::string_view dosName);
int makeDirectory(std::string_view dosName);
bool fileExists(std::string_view dosName);       // a regular file
bool directoryExists(std::string_view dosName);
// Whether this process may create and delete files in the directory (a
// read-only mount or missing write permission says no).
bool directoryWritable(std::string_view dosName);
int readWholeFile(std::string_view dosName, std::string* out);
// Seconds since the file was last modified, by the real clock (a pinned
// clock is for dates written into mail, not for the age of files).
int fileAgeSeconds(std::string_view dosName, int64_t* age);
int writeWholeFile(std::string_view dosName, std::string_view data);

}  // namespace vorlan::platform
