// Messages too large for MessageBuffer: stored whole where the sysop finds
// them, and logged, since nothing moves them on by itself.
#pragma once

#include <cstdint>
#include <string>

namespace vorlan {

// The packed message in CurrentMessage filled the buffer: it is stored whole
// in MAILPATH, the rest of its text copied from PacketInput, and logged when
// it is echomail. `packet` is the packet's name, `number` the message's
// number in it. False when no message number was free.
bool setAsideTooLarge(const std::string& packet, uint16_t number);

// A stored message left in place as too large by the netmail directory scan:
// logged, unless this run stored and logged it already.
void logTooLargeLeft(const std::string& path, uint32_t textBytes);

}  // namespace vorlan
