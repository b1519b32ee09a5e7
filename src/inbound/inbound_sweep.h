// The inbound half of a normal run: loose packets, the netmail directory, loose bundles.
#pragma once

namespace vorlan {

void tossInbound();

}  // namespace vorlan
