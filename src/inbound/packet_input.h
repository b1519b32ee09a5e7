// PacketInput: the buffered reader of inbound packet files. It reads in
// blocks of 1024 bytes, hands out fixed-size pieces or NUL-terminated strings,
// never stops the program on an I/O error, and leaves the outcome of its last
// file operation in inputStatus for the caller to test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace vorlan {

constexpr int16_t kPacketBlockSize = 1024;

struct PacketInputState {
  platform::File file;
  std::string name;
  int16_t count = 0;     // valid bytes in buffer; -1: end of file or not open
  int16_t position = 0;  // next byte to hand out, 0 <= position <= count
  unsigned char buffer[kPacketBlockSize] = {};

  void assign(std::string_view fileName);
  void open();
  bool atEnd() const { return count < 0; }
  void close();
  // Up to `size` bytes; *got < size only at the end of the file.
  void readBlock(void* destination, uint16_t size, uint16_t* got);
  // One NUL-terminated string, NUL included, never more than `max` bytes. The
  // rest of a longer string (its NUL among it) is left for the next call.
  void readString(void* destination, uint16_t max, uint16_t* got);

 private:
  void fill();
};

extern PacketInputState PacketInput;
extern int16_t inputStatus;

void resetPacketInput();

}  // namespace vorlan
