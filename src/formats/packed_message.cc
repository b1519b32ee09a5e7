/*
 * Converts the fixed header of a packed message to and from its 14 bytes and decides from a header
 * just read whether a message follows. The node words come before the net words, and encoder and
 * decoder must keep the same offsets.
 */
#include "formats/packed_message.h"

#include "formats/little_endian.h"

namespace vorlan {

void encodePackedHeader(const PackedMessageHeader& h, unsigned char out[kPackedHeaderSize]) {
  store16(out + 0, h.msgType);
  store16(out + 2, h.origNode);
  store16(out + 4, h.destNode);
  store16(out + 6, h.origNet);
  store16(out + 8, h.destNet);
  store16(out + 10, h.attribute);
  store16(out + 12, h.cost);
}

PackedMessageHeader decodePackedHeader(const unsigned char in[kPackedHeaderSize]) {
  PackedMessageHeader h;
  h.msgType = load16(in + 0);
  h.origNode = load16(in + 2);
  h.destNode = load16(in + 4);
  h.origNet = load16(in + 6);
  h.destNet = load16(in + 8);
  h.attribute = load16(in + 10);
  h.cost = load16(in + 12);
  return h;
}

PackedHeaderVerdict judgePackedHeader(const unsigned char* header, size_t got) {
  // The length is tested before any byte is looked at; a read of 0 bytes, or of just the two zero
  // bytes that close a packet, ends here.
  if (got < kPackedHeaderSize) return PackedHeaderVerdict::kEndOfPacket;
  return load16(header) == 2 ? PackedHeaderVerdict::kMessage : PackedHeaderVerdict::kBadPacket;
}

}  // namespace vorlan
