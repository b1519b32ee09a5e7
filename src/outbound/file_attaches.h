// End of the run: close the packets, pack them into bundles, attach the bundles.
#pragma once

#include "outbound/outbound_paths.h"

namespace vorlan {

void finishOutbound();

// Packs the packet of every node that got mail in this run into the node's
// bundle and writes the attach the mailer sends it by.
void generateFileAttaches();

}  // namespace vorlan
