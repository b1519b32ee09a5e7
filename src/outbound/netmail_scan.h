// The scan of the netmail directory for this system's earlier file attaches.
#pragma once

#include <string>
#include <string_view>

#include "config/net_address.h"

namespace vorlan {

void scanOutboundAttaches();

// A subject split into its directory part and the file name: the longest
// ending made only of '.', digits and capitals.
void splitAttachSubject(std::string_view subject, std::string& directory, std::string& name);

// True when a subject (upper-cased) names a file this system attaches for
// `destination`: one of the node's bundles in its outbound directory, or a
// loose packet in ARCHIVEPATH or TEMPPATH. Only such files are ever cut.
bool isOwnAttachPath(std::string_view subject, const NetAddress& destination);

}  // namespace vorlan
