// Echomail forwarding: CurrentMessage into the outbound packet of every node
// that receives its area, with SEEN-BY and PATH rebuilt per destination. The
// text goes to the packet straight from MessageBuffer, span by span.
#pragma once

#include "config/tables.h"

namespace vorlan {

// isLocal: the message was written here (export scan), not tossed.
void forwardMessage(AreaRecord& area, bool isLocal);
void forwardToNode(AreaRecord& area, NodeRecord& node, bool isLocal);

}  // namespace vorlan
