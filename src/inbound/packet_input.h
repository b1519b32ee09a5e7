// PacketInput: the buffered reader of inbound packet files.
#pragma once

namespace vorlan {

void resetPacketInput();

}  // namespace vorlan
