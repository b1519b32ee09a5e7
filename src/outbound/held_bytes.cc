/*
 * Keeps a packet's bytes in pieces of one size, drawn from a store the whole program shares. put
 * takes a piece when the bytes reach it, and clear and move assignment hand pieces back for reuse.
 * The store has no lock, so all holders must stay on one thread.
 */
#include "outbound/held_bytes.h"

#include <algorithm>
#include <cstring>

namespace vorlan {
namespace {

// Plain memory handed around, with no state of the run: not a module to
// reset. Never destroyed, since holders in static state give their pieces
// back as the program ends.
struct PieceStore {
  std::vector<unsigned char*> spare;
  size_t inUse = 0;
  size_t keep = 1024;

  unsigned char* take() {
    ++inUse;
    if (spare.empty()) return new unsigned char[HeldBytes::kPiece];
    unsigned char* p = spare.back();
    spare.pop_back();
    return p;
  }
  void give(unsigned char* p) {
    --inUse;
    // Counts the pieces other than p: with keep at 1024 and 1023 others, p is still kept.
    if (inUse + spare.size() >= keep) {
      delete[] p;
    } else {
      spare.push_back(p);
    }
  }
};

PieceStore& store() {
  static PieceStore* s = new PieceStore;
  return *s;
}

}  // namespace

HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
  if (this != &other) {
    clear();
    pieces_ = std::move(other.pieces_);
    size_ = other.size_;
    other.pieces_.clear();
    other.size_ = 0;
  }
  return *this;
}

void HeldBytes::put(size_t at, const unsigned char* data, size_t n) {
  while (n > 0) {
    const size_t piece = at / kPiece;
    const size_t within = at % kPiece;
    // One new piece is enough, because at never passes size(). Five bytes at 8190 put two in the
    // first piece and three in the next.
    if (piece == pieces_.size()) pieces_.push_back(store().take());
    const size_t k = std::min(n, kPiece - within);
    std::memcpy(pieces_[piece] + within, data, k);
    at += k;
    data += k;
    n -= k;
    size_ = std::max(size_, at);
  }
}

void HeldBytes::clear() {
  for (unsigned char* p : pieces_) store().give(p);
  pieces_.clear();
  size_ = 0;
}

void HeldBytes::spans(std::vector<platform::ByteSpan>* out) const {
  out->clear();
  size_t left = size_;
  for (unsigned char* p : pieces_) {
    if (left == 0) break;
    const size_t k = std::min(left, kPiece);
    out->push_back({p, k});
    left -= k;
  }
}

size_t HeldBytes::piecesInUse() { return store().inUse; }

void HeldBytes::keepAtMost(size_t pieces) { store().keep = pieces; }

}  // namespace vorlan
