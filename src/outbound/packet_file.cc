/*
 * Collects writes in memory as one contiguous run, which goes to the file on a flush, a close or a
 * seek outside it. A handle counts as open while file_ is open or released_ is set; in the second
 * case reacquire opens the file again by path_ before bytes reach it.
 */
#include "outbound/packet_file.h"

#include <algorithm>

#include "platform/dos_error.h"
#include "platform/fault.h"

namespace vorlan {

// Closing first writes this handle's own held bytes to its old file. The source gives up released_
// and held_, so its destructor has nothing left to write.
PacketFile& PacketFile::operator=(PacketFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::move(other.file_);
    released_ = other.released_;
    path_ = std::move(other.path_);
    sizeAtOpen_ = other.sizeAtOpen_;
    sizeLeft_ = other.sizeLeft_;
    pos_ = other.pos_;
    heldStart_ = other.heldStart_;
    held_ = std::move(other.held_);
    changedCheck_ = other.changedCheck_;
    changedContext_ = other.changedContext_;
    other.released_ = false;
    other.held_.clear();
  }
  return *this;
}

// The close comes first because held bytes belong to the old file, which may have to be reopened
// by the old path_.
int PacketFile::open(std::string_view dosName, platform::OpenMode mode) {
  close();
  return opened(file_.open(dosName, mode));
}

int PacketFile::openHost(const std::string& hostPath, platform::OpenMode mode) {
  close();
  return opened(file_.openHost(hostPath, mode));
}

// The position starts at 0 whatever the size, so a caller that wants to append must seek.
int PacketFile::opened(int error) {
  if (error != 0) return error;
  path_ = file_.hostPath();
  sizeAtOpen_ = file_.knownSize();
  pos_ = 0;
  return platform::kOk;
}

int PacketFile::write(const void* data, size_t n) {
  if (!file_.isOpen() && !released_) return platform::kFileNotOpen;
  // Counted as the write it stands for, so that a test can fail it.
  if (int f = platform::injectedFault(platform::FaultOp::kWrite)) return f;
  const auto* p = static_cast<const unsigned char*>(data);
  // held_ covers [heldStart_, heldStart_ + size); a seek within it leaves
  // pos_ inside, and this write then overlays what is held there (a packet
  // steps back over its terminator) before it appends.
  if (held_.empty()) heldStart_ = pos_;
  // With heldStart_ 4 and "one" plus two zeros held, a seek to 7 makes the next write start at
  // offset 3, over the zeros.
  held_.put(static_cast<size_t>(pos_ - heldStart_), p, n);
  pos_ += static_cast<int64_t>(n);
  return platform::kOk;
}

int PacketFile::seek(int64_t position) {
  if (!file_.isOpen() && !released_) return platform::kFileNotOpen;
  if (position < 0) return platform::kAccessDenied;
  if (position == pos_) return platform::kOk;
  if (!held_.empty() && position >= heldStart_ &&
      position <= heldStart_ + static_cast<int64_t>(held_.size())) {
    pos_ = position;
    return platform::kOk;
  }
  // Only one run can be held, so it is written before the position leaves it. pos_ is set
  // afterwards because the changed check may move it.
  if (int e = writeHeld()) return e;
  pos_ = position;
  return platform::kOk;
}

int PacketFile::writeAt(int64_t offset, const void* data, size_t n) {
  if (int e = reacquire()) return e;
  if (int e = file_.seek(offset)) return e;
  return file_.write(data, n);
}

void PacketFile::moveHeldTo(int64_t start) {
  pos_ += start - heldStart_;
  heldStart_ = start;
}

// A released file with bytes held is open again afterwards; with none held it stays released.
int PacketFile::flush() {
  if (!file_.isOpen() && !released_) return platform::kFileNotOpen;
  return writeHeld();
}

int PacketFile::release() {
  if (released_) return platform::kOk;
  if (!file_.isOpen()) return platform::kFileNotOpen;
  sizeLeft_ = file_.knownSize();
  released_ = true;
  return file_.close();
}

int PacketFile::close() {
  if (!file_.isOpen() && !released_) return platform::kOk;
  int e = writeHeld();
  const int closed = file_.close();
  if (e == 0) e = closed;
  released_ = false;
  held_.clear();
  return e;
}

int PacketFile::reacquire() {
  if (!released_) return file_.isOpen() ? platform::kOk : platform::kFileNotOpen;
  if (int e = file_.openHost(path_, platform::OpenMode::kReadWrite)) return e;
  // Cleared before the check runs, so that a writeAt from inside it uses the open file instead of
  // reopening it.
  released_ = false;
  const int64_t sizeNow = file_.knownSize();
  if (sizeNow != sizeLeft_ && changedCheck_ != nullptr) {
    if (int e = changedCheck_(*this, sizeNow, changedContext_)) {
      // The size is taken again because the check may have written before it failed.
      sizeLeft_ = file_.knownSize();
      file_.close();
      released_ = true;
      return e;
    }
  }
  return platform::kOk;
}

int PacketFile::writeHeld() {
  if (held_.empty()) return platform::kOk;
  int e = reacquire();
  // heldStart_ is read only after reacquire, which may have moved it through the check.
  if (e == 0) e = file_.seek(heldStart_);
  if (e == 0) {
    std::vector<platform::ByteSpan> spans;
    held_.spans(&spans);
    e = file_.writeSpans(spans.data(), spans.size());
  }
  // Dropped on failure too, so a later close does not try the same bytes again.
  held_.clear();
  return e;
}

}  // namespace vorlan
