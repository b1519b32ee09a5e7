// The end of a run in the flow-file outbound: this run's packets and those an
// earlier run left waiting go into the nodes' bundles, listed in their flow
// files, and netmail written here goes into the netmail packets; each node
// only while its busy flag is ours.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/tables.h"

namespace vorlan {

void finishFlowOutbound();

// This system's packets in TEMPPATH that no node wrote this run (their
// node was busy, or a run stopped before packing), by node, oldest first.
// `thisRun` holds this run's packet names.
std::map<NodeRecord*, std::vector<std::string>> waitingPackets(const std::set<std::string>& thisRun);

}  // namespace vorlan
