// The one message in hand: its packed-header fields, its originating address
// and MessageBuffer with the four header strings and the text, plus the
// offsets of the AREA:, tear, origin, SEEN-BY and PATH lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/net_address.h"

namespace vorlan {

struct CurrentMessageState {
  unsigned char* MessageBuffer = nullptr;  // MSGBUFSIZE bytes, allocated once
  uint32_t bufferSize = 0;                 // == MSGBUFSIZE once allocated
  uint16_t textLength = 0;
  uint16_t msgType = 2;
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  uint16_t attribute = 0;
  uint16_t cost = 0;
  uint16_t origZone = 0, destZone = 0;
  NetAddress origAddress;
  bool zoneUnknown = false;
  uint16_t toOffset = 0, fromOffset = 0, subjectOffset = 0;
  uint16_t bodyOffset = 0;
  uint16_t areaLineOffset = 0;
  uint16_t tearOffset = 0;
  uint16_t originOffset = 0;
  uint16_t seenByOffset = 0;
  uint16_t pathOffset = 0;
};

extern CurrentMessageState CurrentMessage;

// The end of the bytes of MessageBuffer that may be looked at: textLength, but
// never past the buffer.
inline uint32_t messageTextEnd() {
  if (CurrentMessage.MessageBuffer == nullptr) return 0;
  return CurrentMessage.textLength < CurrentMessage.bufferSize ? CurrentMessage.textLength
                                                               : CurrentMessage.bufferSize;
}

// Allocates MessageBuffer with MSGBUFSIZE bytes, once; false when that fails.
bool allocateMessageBuffer(uint32_t size);
// Resets the record (tests); the buffer stays allocated.
void resetCurrentMessage();

// Line routines over MessageBuffer within textLength.
bool readLine(uint16_t& position, std::string& line);
// A header field of the message (date, to, from, subject): the line at
// offset, cut to the width the stored header gives it.
std::string headerField(uint16_t offset, size_t width);
uint16_t findLine(uint16_t start, std::string_view prefix);
void findTearAndOrigin();

void parseMessageDate(std::string& dateText, std::string& date, std::string& time);

}  // namespace vorlan
