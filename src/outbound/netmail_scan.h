// The scan of the netmail directory for this system's earlier file attaches.
#pragma once

namespace vorlan {

void scanOutboundAttaches();

}  // namespace vorlan
