// The texts vlpost writes: the kludges a message editor puts in front, the
// body with CR line ends, and the closing tear and origin lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/net_address.h"
#include "post/post_options.h"

namespace vorlan {

// The body as message text: LF and CR LF end lines as CR, NUL bytes (which
// would end the text for every reader) are dropped, and a text that has
// anything ends with a CR.
std::string messageBody(std::string_view raw);

// The serial of a ^AMSGID: the seconds of the clock, plus `bump` (a number
// that grows with every message of the same place, so that two messages in
// one second differ).
uint32_t msgidSerial(uint32_t bump);

// ^AMSGID (and ^ACHRS), the body, the tear line and the origin line
// " * Origin: TEXT (address)"; without --origin it reads as the one the
// export scan would add itself.
std::string echomailText(const PostOptions& o, const NetAddress& own, std::string_view body,
                         uint32_t serial);

// ^AINTL, ^AFMPT, ^ATOPT, ^AMSGID (and ^ACHRS), the body and the tear line.
std::string netmailText(const PostOptions& o, const NetAddress& own, std::string_view body,
                        uint32_t serial);

}  // namespace vorlan
