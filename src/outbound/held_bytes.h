// The bytes an outbound packet holds before they reach its file, in pieces
// of one size from a store that every packet draws on.
//
// Pieces, not one growing buffer: a packet's bytes grow without the ones it
// already holds being copied, memory a packet gives back is used by the next
// one at once, and what all packets hold together is known at any time, so
// that the packets holding the most can be written when the sum is too much
// (packet_slots.h).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/file.h"

namespace vorlan {

class HeldBytes {
 public:
  static constexpr size_t kPiece = 8192;

  HeldBytes() = default;
  ~HeldBytes() { clear(); }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  HeldBytes(HeldBytes&& other) noexcept : pieces_(std::move(other.pieces_)), size_(other.size_) {
    other.pieces_.clear();
    other.size_ = 0;
  }
  HeldBytes& operator=(HeldBytes&& other) noexcept;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // n bytes from offset `at` (at most size()): over what is held there, and
  // past the end for the rest.
  void put(size_t at, const unsigned char* data, size_t n);
  // The pieces go back to the store.
  void clear();
  // What is held, in order, for one gathered write.
  void spans(std::vector<platform::ByteSpan>* out) const;

  // Pieces all holders have now, and the most the store keeps when they come
  // back (beyond that they are freed: a burst of large messages does not keep
  // its memory for the rest of the run).
  static size_t piecesInUse();
  static void keepAtMost(size_t pieces);

 private:
  std::vector<unsigned char*> pieces_;
  size_t size_ = 0;
};

}  // namespace vorlan
