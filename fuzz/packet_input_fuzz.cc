// The packet reader on arbitrary bytes: the header decoded in all its forms,
// then packed messages read string by string into a MessageBuffer of exactly
// MSGBUFSIZE bytes, the way tossing reads them, until the sequence ends.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "config/address_parser.h"
#include "config/packet_origin.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/packed_message.h"
#include "formats/packet_header.h"
#include "fuzz_support.h"
#include "inbound/packet_input.h"
#include "platform/file.h"

namespace {

using namespace vorlan;

constexpr uint32_t kBufferSize = 4096;  // small, so long texts do not fit

const std::string& scratchName() {
  static const std::string name = fuzz::enterScratchDirectory("packet_input_fuzz") + "FUZZ.PKT";
  return name;
}

void setUpTablesOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  resetSettings();
  resetTables();
  SetPrimary(parseAddress("1:100/1", NetAddress()));
  addZone(2, "othernet");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpTablesOnce();
  if (platform::writeWholeFile(scratchName(),
                               std::string_view(reinterpret_cast<const char*>(data), size)) != 0) {
    return 0;
  }
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]);
  resetPacketInput();
  PacketInput.assign(scratchName());
  PacketInput.open();
  if (inputStatus != 0) return 0;

  unsigned char header[kPacketHeaderSize];
  uint16_t got = 0;
  PacketInput.readBlock(header, kPacketHeaderSize, &got);
  if (got > kPacketHeaderSize) __builtin_trap();
  if (packetHeaderValid(header, got)) {
    PacketOrigin origin = decodePacketOrigin(header);
    if (origin.password.size() > kPacketPasswordLength) __builtin_trap();
    if (origin.address.domain.size() > 255) __builtin_trap();
    for (;;) {
      unsigned char packed[kPackedHeaderSize];
      PacketInput.readBlock(packed, kPackedHeaderSize, &got);
      if (judgePackedHeader(packed, got) != PackedHeaderVerdict::kMessage) break;
      decodePackedHeader(packed);
      uint32_t used = 0;
      for (int s = 0; s < 5 && used < kBufferSize; ++s) {
        uint16_t n = 0;
        PacketInput.readString(buffer.get() + used, static_cast<uint16_t>(kBufferSize - used), &n);
        used += n;
        if (used > kBufferSize) __builtin_trap();
      }
      // The rest of an oversized text, piece by piece, as stored messages copy it.
      while (used == kBufferSize && buffer[kBufferSize - 1] != 0 && inputStatus == 0) {
        uint16_t n = 0;
        PacketInput.readString(buffer.get(), static_cast<uint16_t>(kBufferSize), &n);
        if (n < kBufferSize || buffer[n - 1] == 0) break;
      }
      if (inputStatus != 0) break;
    }
  }
  PacketInput.close();
  return 0;
}
