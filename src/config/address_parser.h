// The text of an address as the control file and the command lines give it:
// what it leaves out comes from the defaults, and the domain from the ZONE
// lines when the text names none the zone is known by.
#pragma once

#include <string_view>

#include "formats/net_address.h"

namespace vorlan {

NetAddress parseAddress(std::string_view text, const NetAddress& defaults);

}  // namespace vorlan
