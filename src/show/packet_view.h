// `vlshow packet`: a packet's header and each packed message, judged by the
// same codec the tosser reads packets with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/packed_message.h"
#include "formats/packet_header.h"
#include "show/findings.h"
#include "show/json_writer.h"

namespace vorlan::show {

struct PackedMessageView {
  size_t offset = 0;  // of its 14-byte header in the file
  PackedMessageHeader header;
  // The five strings as raw bytes, without their NULs.
  std::string date, toName, fromName, subject, text;
  bool complete = true;  // all five strings ended by their NUL
};

struct PacketView {
  std::string file;
  size_t size = 0;
  bool headerRead = false;  // all 58 header bytes are there
  uint16_t packetVersion = 0;
  PacketOrigin origin;
  NetAddress destination;
  bool hasDate = false;  // the FSC-0045 form has no date
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint8_t productCode = 0;
  uint16_t capWord = 0;
  std::vector<PackedMessageView> messages;
  Findings findings;
};

PacketView inspectPacket(const std::string& file);
void renderPacketText(const PacketView& view, TextReport& out);
void writePacketJson(const PacketView& view, JsonWriter& json);

// "type 2+", "FSC-0045 (type 2.2)", ...
const char* headerFormName(PacketHeaderForm form);

}  // namespace vorlan::show
