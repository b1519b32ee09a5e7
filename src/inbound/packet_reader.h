// Tossing whole packets: the header and who sent it, the packet password,
// each packed message into echomail tossing, and the bad packets set aside in
// HOLDPATH.
#pragma once

#include <cstdint>
#include <string>

#include "formats/packet_header.h"

namespace vorlan {

struct PacketReaderState {
  unsigned char packetHeader[kPacketHeaderSize] = {};
  std::string packetName;  // the packet being tossed, for log lines
};

extern PacketReaderState packetReader;
void resetPacketReader();

// Tosses every normal file in directory whose name matches pattern.
void tossPackets(const std::string& directory, const std::string& pattern);
void tossPacket(const std::string& directory, const std::string& name);
// The same for a packet shown as `name` and named `diskName` on disk, as a
// listing found it: opened and deleted by that spelling, it needs no
// case-insensitive look-up.
void tossPacket(const std::string& directory, const std::string& name, const std::string& diskName);
// Reads one packed message and hands it on; true when the packet holds no
// further message. Sets bad when the packet ends in something that is no
// message.
bool readPackedMessage(uint16_t number, bool& bad);

}  // namespace vorlan
