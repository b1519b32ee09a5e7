/*
 * Hands out the bytes of a packet file from one buffer that both read calls share, so blocks and
 * strings can follow each other in any order. A caller assigns a name, opens, reads until atEnd()
 * and closes. A count of -1 stands alike for end of file, failure and not open; inputStatus tells
 * a failure from a plain end.
 */
#include "inbound/packet_input.h"

#include <cstring>

#include "platform/module_state.h"

namespace vorlan {

PacketInputState PacketInput;
int16_t inputStatus = 0;

void resetPacketInput() {
  PacketInput.file.close();
  PacketInput.name.clear();
  PacketInput.count = 0;
  PacketInput.position = 0;
  std::memset(PacketInput.buffer, 0, sizeof PacketInput.buffer);
  inputStatus = 0;
}

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "packet input", resetPacketInput);
}  // namespace

// A count of -1 makes reads before open() hand out nothing. Names are cut to 255 characters.
void PacketInputState::assign(std::string_view fileName) {
  file.close();
  name = std::string(fileName.substr(0, 255));
  count = -1;
  position = 0;
  inputStatus = 0;
}

void PacketInputState::open() {
  inputStatus = static_cast<int16_t>(file.open(name, platform::OpenMode::kRead));
  // Handed out in blocks of 1024, read from the disk in larger pieces.
  file.setReadAhead(true);
  // Zero rather than -1: nothing is buffered yet, but the first read has to get past atEnd() to
  // reach fill().
  count = 0;
  position = 0;
  // A file that cannot be opened has nothing to hand out.
  if (inputStatus != 0) count = -1;
}

void PacketInputState::close() {
  // This replaces the status of the last read, so a caller must test for a read error before
  // closing.
  inputStatus = static_cast<int16_t>(file.close());
  count = -1;
  position = 0;
}

void PacketInputState::fill() {
  position = 0;
  size_t got = 0;
  inputStatus = static_cast<int16_t>(file.read(buffer, sizeof buffer, &got));
  // A failed read counts as the end, even if it delivered some bytes.
  count = (inputStatus != 0 || got == 0) ? -1 : static_cast<int16_t>(got);
}

void PacketInputState::readBlock(void* destination, uint16_t size, uint16_t* got) {
  auto* out = static_cast<unsigned char*>(destination);
  *got = 0;
  while (*got < size && !atEnd()) {
    if (position >= count) {
      fill();
      if (atEnd()) break;
    }
    size_t n = static_cast<size_t>(size - *got);
    const size_t available = static_cast<size_t>(count - position);
    if (n > available) n = available;
    std::memcpy(out + *got, buffer + position, n);
    position = static_cast<int16_t>(position + n);
    *got = static_cast<uint16_t>(*got + n);
  }
}

void PacketInputState::readString(void* destination, uint16_t max, uint16_t* got) {
  auto* out = static_cast<unsigned char*>(destination);
  *got = 0;
  bool done = false;
  while (!atEnd() && *got < max && !done) {
    if (position >= count) {
      fill();
      if (atEnd()) break;
    }
    const unsigned char* start = buffer + position;
    const size_t available = static_cast<size_t>(count - position);
    const void* nul = std::memchr(start, 0, available);
    size_t n = available;
    if (nul != nullptr) {
      n = static_cast<size_t>(static_cast<const unsigned char*>(nul) - start) + 1;
      done = true;
    }
    const size_t room = static_cast<size_t>(max - *got);
    // When room cuts the NUL off, done is already set, but *got has then reached max and the loop
    // ends either way. With max 5 and "ABCDEFG", n drops from 8 to 5 and position stays on "F".
    if (n > room) n = room;
    std::memcpy(out + *got, start, n);
    position = static_cast<int16_t>(position + n);
    *got = static_cast<uint16_t>(*got + n);
  }
}

}  // namespace vorlan
