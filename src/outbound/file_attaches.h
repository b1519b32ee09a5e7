// End of the run: close the packets, pack them into bundles, attach the bundles.
#pragma once

namespace vorlan {

void finishOutbound();

}  // namespace vorlan
