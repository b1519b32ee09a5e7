// Adding one packet to a node's bundle with its archiver (its PACK command,
// else DEFAULTARC), with the console lines of a failure.
#pragma once

#include <string>

#include "config/tables.h"

namespace vorlan {

// True when the archiver ran and ended with exit code 0. `packetName` names
// the packet in the failure lines.
bool runArchiver(const NodeRecord& node, const std::string& bundle, const std::string& packet,
                 const std::string& packetName);

}  // namespace vorlan
