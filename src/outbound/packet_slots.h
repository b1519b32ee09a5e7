// Outbound packet files: one per destination node, at most MAXFCBS open.
#pragma once

namespace vorlan {

void startOutboundPackets();  // module start-up: lastPacketNumber 0, slots empty

}  // namespace vorlan
