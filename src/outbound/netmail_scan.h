// The scan of the netmail directory for this system's earlier file attaches.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "formats/net_address.h"
#include "formats/stored_message.h"

namespace vorlan {

struct NetmailScanState {
  // File names (upper case) of the loose packets that unsent attaches name:
  // they wait for the mailer as they are.
  std::set<std::string> attachedPackets;
};

extern NetmailScanState netmailScan;

void scanOutboundAttaches();

// Eight hexadecimal digits and ".PKT", as this system names its packets.
bool isLoosePacketName(std::string_view name);

// The address a stored attach goes to, with its zone's domain.
NetAddress attachDestination(const StoredMessageHeader& h);

// A subject split into its directory part and the file name: the longest
// ending made only of '.', digits and capitals.
void splitAttachSubject(std::string_view subject, std::string& directory, std::string& name);

// True when a subject (upper-cased) names a file this system attaches for
// `destination`: one of the node's bundles in its outbound directory, or a
// loose packet in ARCHIVEPATH or TEMPPATH. Only such files are ever cut.
bool isOwnAttachPath(std::string_view subject, const NetAddress& destination);

// True when a subject (upper-cased) is the path of one of this system's
// bundles for `destination`: a bundle name of the node in its outbound
// directory under ARCHIVEPATH. The inbound sweep cuts nothing else.
bool isOwnBundlePath(std::string_view subject, const NetAddress& destination);

}  // namespace vorlan
