// The export scan: new local echomail out of the message base.
#pragma once

namespace vorlan {

void scanOutbound();

}  // namespace vorlan
