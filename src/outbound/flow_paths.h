// Where the flow-file outbound keeps a node's files, as the mailer lays them
// out: the OUTBOUND directory of the node's domain for its default zone, the
// same name plus ".zzz" (three hex digits) for other zones, points in
// "NNNNnnnn.pnt/"; and the names of the flow file ("NNNNnnnn.flo"), the
// netmail packet (".out") and the busy flag (".bsy") in their flavours.
#pragma once

#include <cstdint>
#include <string>

#include "config/tables.h"
#include "formats/net_address.h"

namespace vorlan {

// True when the control file has OUTBOUND lines: bundles then go out through
// flow files instead of file-attach messages.
bool flowOutboundOn();

struct FlowPlace {
  std::string directory;  // absolute host path, ending in "/"
  std::string base;       // "NNNNnnnn", or "0000pppp" in a point directory
};

// False when the domain's OUTBOUND directory is not there (it is never made:
// the mailer names it) or cannot be found; *error then holds the DOS error.
bool flowPlace(const NetAddress& address, FlowPlace& out, int* error = nullptr);

enum class Flavour { kNormal, kCrash, kHold, kDirect };

// A node's flavour for its bundles: crash, direct or hold as its CRASH,
// DIRECT and HOLD settings say, in that order of precedence.
Flavour nodeFlavour(const NodeRecord& node);

// ".flo", ".clo", ".hlo", ".dlo" and ".out", ".cut", ".hut", ".dut".
std::string flowExtension(Flavour f);
std::string netmailExtension(Flavour f);

std::string hexDigits(uint32_t value, int digits);

}  // namespace vorlan
