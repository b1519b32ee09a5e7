// Line routines over MessageBuffer. Positions are computed in 32 bits: a text
// may fill all 65535 bytes that textLength can count, and stepping past its
// last byte must not wrap a 16-bit offset back to the start.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/current_message.h"

namespace vorlan {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kSoftCr = 0x8D;
constexpr size_t kMaxLine = 255;

// The bytes that may be looked at: textLength, but never past the buffer.
uint32_t textEnd() {
  if (CurrentMessage.MessageBuffer == nullptr) return 0;
  return std::min<uint32_t>(CurrentMessage.textLength, CurrentMessage.bufferSize);
}

// Every line walk goes through here, several times per message: memchr
// rather than a byte loop.
uint32_t endOfLine(uint32_t i, uint32_t end) {
  if (i >= end) return i;
  const unsigned char* b = CurrentMessage.MessageBuffer;
  const void* cr = std::memchr(b + i, kCr, end - i);
  return cr == nullptr ? end : static_cast<uint32_t>(static_cast<const unsigned char*>(cr) - b);
}

}  // namespace

bool readLine(uint16_t& position, std::string& line) {
  const unsigned char* b = CurrentMessage.MessageBuffer;
  const uint32_t end = textEnd();
  uint32_t i = position;
  bool atEnd = i >= CurrentMessage.textLength;
  line.clear();
  // Runs of plain bytes are appended whole, up to the line's limit; a line
  // feed is dropped and a soft CR read as a blank.
  while (i < end) {
    const uint32_t run = i;
    unsigned char c = 0;
    while (i < end && (c = b[i]) != 0 && c != kCr && c != kLf && c != kSoftCr) ++i;
    if (i > run && line.size() < kMaxLine) {
      line.append(reinterpret_cast<const char*>(b + run), std::min<size_t>(i - run, kMaxLine - line.size()));
    }
    if (i >= end || c == 0 || c == kCr) break;
    if (c == kSoftCr && line.size() < kMaxLine) line.push_back(' ');
    ++i;
  }
  if (i < end) ++i;
  if (i < end && b[i] == kLf) ++i;
  position = static_cast<uint16_t>(i);
  return atEnd;
}

std::string headerField(uint16_t offset, size_t width) {
  std::string line;
  uint16_t position = offset;
  readLine(position, line);
  if (line.size() > width) line.resize(width);
  return line;
}

uint16_t findLine(uint16_t start, std::string_view prefix) {
  const unsigned char* b = CurrentMessage.MessageBuffer;
  const uint32_t end = textEnd();
  uint32_t i = start;
  while (i < end) {
    if (b[i] == kLf) ++i;
    const uint32_t lineStart = i;
    if (end - lineStart >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), b + lineStart,
                   [](char p, unsigned char c) { return static_cast<unsigned char>(p) == c; })) {
      return static_cast<uint16_t>(lineStart);
    }
    i = endOfLine(i, end) + 1;
  }
  return 0;
}

void findTearAndOrigin() {
  const uint32_t end = textEnd();
  uint16_t last = 0;
  for (uint16_t a = findLine(CurrentMessage.bodyOffset, "---"); a != 0;) {
    last = a;
    uint32_t next = endOfLine(a, end) + 1;
    if (next >= end) break;
    a = findLine(static_cast<uint16_t>(next), "---");
  }
  CurrentMessage.tearOffset = last;
  CurrentMessage.originOffset =
      findLine(last != 0 ? last : CurrentMessage.bodyOffset, " * Origin:");
}

}  // namespace vorlan
