// Echomail forwarding: CurrentMessage into the outbound packet of every node
// that receives its area, with SEEN-BY and PATH rebuilt per destination. The
// text goes to the packet straight from MessageBuffer, span by span.
#pragma once

#include <vector>

#include "config/tables.h"
#include "formats/net_address.h"

namespace vorlan {

// With SKIPSEEN: the nodes a tossed message's own SEEN-BY lines name, read
// once per message while forwardMessage walks the area's nodes.
struct ForwardingState {
  std::vector<NetAddress> alreadySeen;
};
extern ForwardingState forwardingState;
void resetForwarding();

// isLocal: the message was written here (export scan), not tossed.
void forwardMessage(AreaRecord& area, bool isLocal);
void forwardToNode(AreaRecord& area, NodeRecord& node, bool isLocal);

}  // namespace vorlan
