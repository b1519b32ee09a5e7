#include "outbound/packet_sequence.h"

#include <string>

#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"

namespace vorlan {

namespace {
constexpr size_t kSequenceSize = 4;  // the number, little-endian
}  // namespace

int32_t readPacketSequence() {
  std::string raw;
  // A number that is there but cannot be read is not taken for none: names
  // made without it could be those of packets still waiting in bundles.
  if (int e = platform::readWholeFile(kPacketSequenceFile, &raw)) {
    if (e == platform::kFileNotFound) return 0;
    platform::ioStop(e, std::string("reading ") + kPacketSequenceFile);
  }
  if (raw.size() != kSequenceSize) return 0;
  uint32_t n = 0;
  for (size_t i = kSequenceSize; i-- > 0;) n = n << 8 | static_cast<unsigned char>(raw[i]);
  return static_cast<int32_t>(n);
}

void writePacketSequence(int32_t number) {
  std::string raw(kSequenceSize, '\0');
  uint32_t n = static_cast<uint32_t>(number);
  for (size_t i = 0; i < kSequenceSize; ++i, n >>= 8) raw[i] = static_cast<char>(n & 0xFF);
  if (int e = platform::writeWholeFile(kPacketSequenceFile, raw)) {
    platform::ioStop(e, std::string("writing ") + kPacketSequenceFile);
  }
}

}  // namespace vorlan
