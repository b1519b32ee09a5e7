// When the source of forwarded mail may go. A message is forwarded into the
// packets of its downlinks, held in memory, and recorded in the dupe ring,
// also in memory; its source is an inbound packet, a message file or a local
// message still marked waiting. The order on disk is: first the packets and
// the messages stored in the base (held there too), then the dupe ring, then
// the source goes (deleted, or marked sent). Whatever a
// stop interrupts, the next run finds every message either still at its
// source, to be tossed again, or in a packet of TEMPPATH, which it packs;
// never recorded as seen but in no packet.
#pragma once

#include <functional>
#include <vector>

namespace vorlan {

struct ForwardedMailState {
  // Removals of sources that wait for the next secureForwardedMail.
  std::vector<std::function<void()>> waiting;
};

extern ForwardedMailState forwardedMail;

// Module start-up, after the dupe database's: nothing waits, and the dupe
// ring is saved only by secureForwardedMail.
void startForwardedMail();

// Packets and stored messages to disk, then the dupe ring, then the waiting
// removals.
void secureForwardedMail();
// The same once the dupe ring holds 100 unsaved entries; called between
// messages.
void secureForwardedMailIfDue();
// `removeSource` runs once what was forwarded so far is safe on disk.
void afterForwardedMailSecured(std::function<void()> removeSource);

}  // namespace vorlan
