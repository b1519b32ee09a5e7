// The attribute word of a message, the same bits in a packed message header
// and in a stored (*.MSG) one.
#pragma once

#include <cstdint>

namespace vorlan {

constexpr uint16_t kMsgPrivate = 0x0001;
constexpr uint16_t kMsgCrash = 0x0002;
constexpr uint16_t kMsgSent = 0x0008;
constexpr uint16_t kMsgFileAttached = 0x0010;
constexpr uint16_t kMsgKillSent = 0x0080;
constexpr uint16_t kMsgLocal = 0x0100;
constexpr uint16_t kMsgHold = 0x0200;

}  // namespace vorlan
