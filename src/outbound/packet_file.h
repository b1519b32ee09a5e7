// An outbound packet as the slots hold it: a file whose appended bytes wait
// in memory until the packet has more than its share, and which can give its
// descriptor back between messages without losing them.
//
// A hub feeds more downlinks than it may keep files open; each packet is
// written in many short spans and steps back over its terminator after every
// message, so the bytes are held here and reach the file in a few large
// writes, by whichever descriptor is open then.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outbound/held_bytes.h"
#include "platform/file.h"

namespace vorlan {

class PacketFile {
 public:
  PacketFile() = default;
  ~PacketFile() { close(); }
  PacketFile(const PacketFile&) = delete;
  PacketFile& operator=(const PacketFile&) = delete;
  PacketFile(PacketFile&& other) noexcept { *this = std::move(other); }
  PacketFile& operator=(PacketFile&& other) noexcept;

  int open(std::string_view dosName, platform::OpenMode mode);
  // By the host path an earlier open resolved, without looking it up again.
  int openHost(const std::string& hostPath, platform::OpenMode mode);
  const std::string& hostPath() const { return path_; }
  // The size the file had when it was opened.
  int64_t sizeAtOpen() const { return sizeAtOpen_; }
  // Where the file ends with what is held written, as far as this handle
  // knows (what another program did meanwhile is not in it).
  int64_t knownSize() const {
    const int64_t onDisk = released_ ? sizeLeft_ : file_.knownSize();
    return held_.empty() ? onDisk : std::max(onDisk, heldStart_ + static_cast<int64_t>(held_.size()));
  }
  // Bytes held in memory, not yet in the file.
  size_t held() const { return held_.size(); }

  // Held in memory; nothing reaches the file before a flush.
  int write(const void* data, size_t n);
  int write(std::string_view text) { return write(text.data(), text.size()); }
  // Within the held bytes, only the position moves; elsewhere they are
  // written first.
  int seek(int64_t position);
  int64_t position() const { return pos_; }
  // Writes straight to the file at `offset`, past whatever is held.
  int writeAt(int64_t offset, const void* data, size_t n);
  // Moves where the held bytes (and the position, with them) will be
  // written; for a file found changed when it is opened again.
  void moveHeldTo(int64_t start);
  int flush();

  // Gives the descriptor back but stays open as far as callers see: the held
  // bytes stay, and the file is opened again (read and write, by its host
  // path) when they must reach it.
  int release();
  // Called when a released file is opened again and its size is no longer
  // the one this handle left (changed from outside meanwhile), before any
  // held byte is written; it may place them elsewhere (moveHeldTo, writeAt).
  // A nonzero return is the error of the operation that needed the file.
  using ChangedCheck = int (*)(PacketFile& file, int64_t sizeNow, void* context);
  void setChangedCheck(ChangedCheck check, void* context) {
    changedCheck_ = check;
    changedContext_ = context;
  }
  int close();

 private:
  int opened(int error);
  int reacquire();
  int writeHeld();
  platform::File file_;  // never buffered: the bytes wait in held_
  bool released_ = false;
  std::string path_;
  int64_t sizeAtOpen_ = 0;
  int64_t sizeLeft_ = 0;  // the file's size as this handle left it at release
  int64_t pos_ = 0;
  int64_t heldStart_ = 0;  // file offset of held_[0]
  HeldBytes held_;
  ChangedCheck changedCheck_ = nullptr;
  void* changedContext_ = nullptr;
};

}  // namespace vorlan
