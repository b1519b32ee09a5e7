// Packets a run left in TEMPPATH when it was stopped (killed, or ended by an
// I/O error) before it had packed them. Whatever they hold was forwarded and
// may already be recorded as seen, so nothing else would ever send it: the
// next run packs them into their node's bundle ahead of its own packet.
#pragma once

namespace vorlan {

// Finds them (loose packets of this system's names and headers for one of
// its nodes, none that this run wrote or an unsent attach names), cuts each
// after its last whole message, and gives them to their nodes to pack. A
// packet without a whole message goes.
void adoptLeftoverPackets();

}  // namespace vorlan
