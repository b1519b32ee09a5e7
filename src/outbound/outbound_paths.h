// Where a node's bundles live and what they are called: the outbound
// directory per domain and zone, the bundle names made from the address
// differences and the day code, and the making of missing directories.
#pragma once

#include <string>
#include <string_view>

#include "formats/net_address.h"

namespace vorlan {

// ARCHIVEPATH + domain + "." + the zone's last three decimal digits + "\".
// An address without a domain takes the one configured for its zone.
std::string outboundDirectory(const NetAddress& address);

// The eight lowercase hex digits shared by all bundles of a node: own net
// minus node's net, own node minus node's node (both modulo 65536), with
// both addresses in point-net form.
std::string bundlePrefix(const NetAddress& node);

// A new bundle name of this run: prefix + "." + dayCode + "0".
std::string newBundleName(const NetAddress& node);

// The name with its last character advanced: '0'..'9', then '0' again.
std::string nextBundleName(std::string name);

// True when `name` has the shape of one of the node's own bundles
// (prefix "." a weekday code, one digit), compared without regard to case.
// Names taken from messages are used only when they pass, so that nothing
// but this system's bundles is ever deleted or reused.
bool isBundleNameOf(std::string_view name, const NetAddress& node);

// Makes sure the directory exists, creating missing components.
void ensureDirectory(std::string path);

}  // namespace vorlan
