// Netmail written on this system for elsewhere: the local, unsent messages of
// MAILPATH, each with the node whose netmail packet takes it (the destination
// itself when it is a node of the configuration or the message carries files,
// else the first ROUTE that matches, else the boss of a configured point's
// boss node), packed ready for that packet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/net_address.h"
#include "outbound/flow_paths.h"

namespace vorlan {

struct OutgoingNetmail {
  std::string path;         // MAILPATH + number + ".MSG"
  NetAddress destination;   // where the message is addressed
  NetAddress via;           // whose netmail packet takes it
  Flavour flavour = Flavour::kNormal;
  bool killSent = false;
  std::string packed;       // the packed message: header, strings and text
  std::vector<std::string> flowLines;  // the files it attaches
};

// Reads MAILPATH in message-number order. Messages that cannot go (no route,
// an attached file missing) are left where they are, with a log line.
std::vector<OutgoingNetmail> collectOutgoingNetmail();

// After the message went into its packet: the sent bit, or deletion under
// kill/sent. Returns a DOS error, 0 when done.
int markNetmailSent(const OutgoingNetmail& m);

// The node a message for `destination` goes to: false when there is none.
bool routeFor(const NetAddress& destination, NetAddress& via);

}  // namespace vorlan
