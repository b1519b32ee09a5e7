// A packed message inside a packet: the 14-byte header, encoded and decoded
// byte by byte, little-endian; the four NUL-terminated header strings and the
// text follow it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlan {

constexpr size_t kPackedHeaderSize = 14;

struct PackedMessageHeader {
  uint16_t msgType = 2;
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  uint16_t attribute = 0;
  uint16_t cost = 0;
};

void encodePackedHeader(const PackedMessageHeader& h, unsigned char out[kPackedHeaderSize]);
PackedMessageHeader decodePackedHeader(const unsigned char in[kPackedHeaderSize]);

// How the sequence of packed messages goes on after one header read.
enum class PackedHeaderVerdict {
  kMessage,      // a complete header of type 2: a message follows
  kEndOfPacket,  // cut short by the end of the file: the normal end
  kBadPacket,    // complete, but not type 2: the packet is bad
};

PackedHeaderVerdict judgePackedHeader(const unsigned char* header, size_t got);

}  // namespace vorlan
