// Who sent a packet: what its header says, completed from the ZONE lines (the
// domain of a zone the header gives without one, and the zone of a header
// that tells none, guessed from the own addresses).
#pragma once

#include "formats/packet_header.h"

namespace vorlan {

PacketOrigin decodePacketOrigin(const unsigned char* header);

}  // namespace vorlan
