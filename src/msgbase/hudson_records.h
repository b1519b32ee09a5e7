// The records of the five Hudson message base files, each with an explicit
// little-endian codec. Decoding never trusts a length byte: a damaged field is
// cut to its width.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan {

constexpr size_t kMessageInfoSize = 406;
constexpr size_t kMessageIndexSize = 3;
constexpr size_t kToIndexSize = 36;
constexpr size_t kMessageHeaderSize = 187;
constexpr size_t kTextBlockSize = 256;
constexpr size_t kTextBlockCapacity = 255;
constexpr int kBoardCount = 200;

// Message attribute bits.
constexpr uint8_t kAttrDeleted = 0x01;
constexpr uint8_t kAttrPrivate = 0x08;
constexpr uint8_t kAttrEchoWaiting = 0x20;
constexpr uint8_t kAttrLocal = 0x40;
// Network attribute bits.
constexpr uint8_t kNetAttrSent = 0x02;

struct MessageInfo {
  uint16_t lowMessage = 0;
  uint16_t highMessage = 0;
  uint16_t totalMessages = 0;
  std::array<uint16_t, kBoardCount> boardMessages{};  // index board - 1

  // The count of board b, or nullptr for a board outside 1..200: such a count
  // would lie outside the record.
  uint16_t* boardCount(int board);
};

struct MessageIndexEntry {
  int16_t messageNumber = 0;
  uint8_t board = 0;
};

struct ToIndexEntry {
  std::string toName;  // String[35]
};

struct MessageHeader {
  int16_t messageNumber = 0;
  // Kept as read, so that rewriting a header of another program's message
  // changes nothing but what the rewrite meant to change.
  uint16_t previousReply = 0;
  uint16_t nextReply = 0;
  uint16_t timesRead = 0;
  uint16_t startBlock = 0;
  uint16_t blockCount = 0;
  uint16_t destNet = 0, destNode = 0, origNet = 0, origNode = 0;
  uint8_t destZone = 0, origZone = 0;
  uint16_t cost = 0;
  uint8_t messageAttributes = 0;
  uint8_t netAttributes = 0;
  uint8_t board = 0;
  std::string postTime;  // String[5]
  std::string postDate;  // String[8]
  std::string toName;    // String[35]
  std::string fromName;  // String[35]
  std::string subject;   // String[72]
};

struct TextBlock {
  uint8_t used = 0;
  unsigned char text[kTextBlockCapacity] = {};
};

constexpr size_t kPostTimeWidth = 5;
constexpr size_t kPostDateWidth = 8;
constexpr size_t kNameWidth = 35;
constexpr size_t kSubjectWidth = 72;

// String[width] at out: length byte, the text cut to width, zeros behind it.
void encodeLengthString(std::string_view text, size_t width, unsigned char* out);
std::string decodeLengthString(const unsigned char* in, size_t width);

void encodeMessageInfo(const MessageInfo& info, unsigned char out[kMessageInfoSize]);
MessageInfo decodeMessageInfo(const unsigned char in[kMessageInfoSize]);
void encodeMessageIndex(const MessageIndexEntry& e, unsigned char out[kMessageIndexSize]);
MessageIndexEntry decodeMessageIndex(const unsigned char in[kMessageIndexSize]);
void encodeToIndex(const ToIndexEntry& e, unsigned char out[kToIndexSize]);
ToIndexEntry decodeToIndex(const unsigned char in[kToIndexSize]);
void encodeMessageHeader(const MessageHeader& h, unsigned char out[kMessageHeaderSize]);
MessageHeader decodeMessageHeader(const unsigned char in[kMessageHeaderSize]);
void encodeTextBlock(const TextBlock& b, unsigned char out[kTextBlockSize]);
TextBlock decodeTextBlock(const unsigned char in[kTextBlockSize]);

}  // namespace vorlan
