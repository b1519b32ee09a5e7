/*
 * Turns the message base records into fixed-size byte images and back, field by field at explicit
 * offsets, so the disk layout does not depend on struct padding. Numbers pass through store16 and
 * load16, and the header and to-index texts share one pair of length-string helpers. Each encoder
 * and its decoder use the same offsets and must change together. Callers supply buffers of the
 * full record size.
 */
#include "msgbase/hudson_records.h"

#include <algorithm>
#include <cstring>

#include "formats/little_endian.h"

namespace vorlan {

uint16_t* MessageInfo::boardCount(int board) {
  if (board < 1 || board > kBoardCount) return nullptr;
  // Points into this object, so a caller changes the count in place and encodeMessageInfo later
  // stores it.
  return &boardMessages[static_cast<size_t>(board - 1)];
}

void encodeLengthString(std::string_view text, size_t width, unsigned char* out) {
  const size_t n = std::min(text.size(), width);
  // Touches width + 1 bytes even for an empty text, so old buffer contents cannot end up in the
  // record.
  std::memset(out, 0, width + 1);
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, text.data(), n);
}

std::string decodeLengthString(const unsigned char* in, size_t width) {
  // A length byte of 255 in a field of width 5 gives 5, so the copy stays inside the field.
  const size_t n = std::min<size_t>(in[0], width);
  return std::string(reinterpret_cast<const char*>(in + 1), n);
}

void encodeMessageInfo(const MessageInfo& info, unsigned char out[kMessageInfoSize]) {
  store16(out + 0, info.lowMessage);
  store16(out + 2, info.highMessage);
  store16(out + 4, info.totalMessages);
  for (int b = 1; b <= kBoardCount; ++b) {
    // Board 1 lands at offset 6, right behind the totals, and board 200 at 404, the last two bytes
    // of the 406.
    store16(out + 4 + 2 * b, info.boardMessages[static_cast<size_t>(b - 1)]);
  }
}

MessageInfo decodeMessageInfo(const unsigned char in[kMessageInfoSize]) {
  MessageInfo info;
  info.lowMessage = load16(in + 0);
  info.highMessage = load16(in + 2);
  info.totalMessages = load16(in + 4);
  for (int b = 1; b <= kBoardCount; ++b) {
    info.boardMessages[static_cast<size_t>(b - 1)] = load16(in + 4 + 2 * b);
  }
  return info;
}

void encodeMessageIndex(const MessageIndexEntry& e, unsigned char out[kMessageIndexSize]) {
  // The cast keeps the bits: -1 is stored as FF FF, and decodeMessageIndex casts it back.
  store16(out, static_cast<uint16_t>(e.messageNumber));
  out[2] = e.board;
}

MessageIndexEntry decodeMessageIndex(const unsigned char in[kMessageIndexSize]) {
  MessageIndexEntry e;
  e.messageNumber = static_cast<int16_t>(load16(in));
  e.board = in[2];
  return e;
}

void encodeToIndex(const ToIndexEntry& e, unsigned char out[kToIndexSize]) {
  encodeLengthString(e.toName, kNameWidth, out);
}

ToIndexEntry decodeToIndex(const unsigned char in[kToIndexSize]) {
  return ToIndexEntry{decodeLengthString(in, kNameWidth)};
}

void encodeMessageHeader(const MessageHeader& h, unsigned char out[kMessageHeaderSize]) {
  std::memset(out, 0, kMessageHeaderSize);
  store16(out + 0, static_cast<uint16_t>(h.messageNumber));
  store16(out + 2, h.previousReply);
  store16(out + 4, h.nextReply);
  store16(out + 6, h.timesRead);
  store16(out + 8, h.startBlock);
  store16(out + 10, h.blockCount);
  store16(out + 12, h.destNet);
  store16(out + 14, h.destNode);
  store16(out + 16, h.origNet);
  store16(out + 18, h.origNode);
  out[20] = h.destZone;
  out[21] = h.origZone;
  store16(out + 22, h.cost);
  out[24] = h.messageAttributes;
  out[25] = h.netAttributes;
  out[26] = h.board;
  // Each string takes its width plus a length byte, which fixes the next offset: 27 + 6 = 33, 33 +
  // 9 = 42, 42 + 36 = 78, 78 + 36 = 114, and 114 + 73 = 187.
  encodeLengthString(h.postTime, kPostTimeWidth, out + 27);
  encodeLengthString(h.postDate, kPostDateWidth, out + 33);
  encodeLengthString(h.toName, kNameWidth, out + 42);
  encodeLengthString(h.fromName, kNameWidth, out + 78);
  encodeLengthString(h.subject, kSubjectWidth, out + 114);
}

MessageHeader decodeMessageHeader(const unsigned char in[kMessageHeaderSize]) {
  MessageHeader h;
  h.messageNumber = static_cast<int16_t>(load16(in + 0));
  h.previousReply = load16(in + 2);
  h.nextReply = load16(in + 4);
  h.timesRead = load16(in + 6);
  h.startBlock = load16(in + 8);
  h.blockCount = load16(in + 10);
  h.destNet = load16(in + 12);
  h.destNode = load16(in + 14);
  h.origNet = load16(in + 16);
  h.origNode = load16(in + 18);
  h.destZone = in[20];
  h.origZone = in[21];
  h.cost = load16(in + 22);
  h.messageAttributes = in[24];
  h.netAttributes = in[25];
  h.board = in[26];
  h.postTime = decodeLengthString(in + 27, kPostTimeWidth);
  h.postDate = decodeLengthString(in + 33, kPostDateWidth);
  h.toName = decodeLengthString(in + 42, kNameWidth);
  h.fromName = decodeLengthString(in + 78, kNameWidth);
  h.subject = decodeLengthString(in + 114, kSubjectWidth);
  return h;
}

void encodeTextBlock(const TextBlock& b, unsigned char out[kTextBlockSize]) {
  out[0] = b.used;
  // Copies the full capacity whatever used says, so bytes behind the used part survive a round
  // trip.
  std::memcpy(out + 1, b.text, kTextBlockCapacity);
}

TextBlock decodeTextBlock(const unsigned char in[kTextBlockSize]) {
  TextBlock b;
  b.used = in[0];
  std::memcpy(b.text, in + 1, kTextBlockCapacity);
  return b;
}

}  // namespace vorlan
