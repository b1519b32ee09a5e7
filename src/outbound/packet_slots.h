// Outbound packet files: one per destination node and run, created in
// TEMPPATH at the node's first message, at most MAXFCBS of them open at once.
// When another is needed, the one opened longest ago is closed; it is reopened
// later to append to it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "config/tables.h"
#include "outbound/packet_file.h"

namespace vorlan {

constexpr int kPacketSlots = 10;
constexpr uint16_t kOpenCounterLimit = 32000;

struct PacketSlot {
  PacketFile file;
  NodeRecord* owner = nullptr;
  uint16_t openSeq = 0;
};

struct PacketSlotTable {
  PacketSlot slots[kPacketSlots + 1];  // 1..10; slot 0 is never used
  uint16_t openCounter = 0;
  int32_t lastPacketNumber = 0;
  // VORLAN.SEQ is read when the first name is needed; `keptPacketNumber` is
  // what it holds (or was last given).
  bool sequenceRead = false;
  int32_t keptPacketNumber = 0;
  // A packet file operation failed in this run: what a failed write held is
  // gone, so a later flush that succeeds proves nothing.
  bool writeFailed = false;
  // Each packet's length on disk when the mail in it was last secured
  // (forwarded_mail.h), and the packets created since.
  std::unordered_map<const NodeRecord*, int64_t> securedSizes;
  std::unordered_set<const NodeRecord*> createdSinceSecured;
  // Host paths of this run's packets, so that a reopen after eviction does
  // not look the name up again.
  struct KnownPath {
    std::string dosPath;   // TEMPPATH and packet name, as the node names it
    std::string hostPath;  // what that name was resolved to
  };
  std::unordered_map<const NodeRecord*, KnownPath> hostPaths;
  // Packets put out of their slot with their descriptor given back but their
  // unwritten bytes kept: a hub feeding more downlinks than there are slots
  // would otherwise reopen, write a little and close a file for nearly every
  // message. At most kMostParked are kept so; beyond that a packet is closed.
  std::unordered_map<const NodeRecord*, PacketFile> parked;
};

constexpr size_t kMostParked = 256;

// What all packets hold together before the ones holding the most are
// written (finishPacketMessage), however many nodes there are.
constexpr size_t kHeldForAllPackets = size_t{10} << 20;

extern PacketSlotTable packetSlots;

void startOutboundPackets();  // module start-up: lastPacketNumber 0, slots empty

// Makes sure the node's packet is open and positioned just before its
// terminator; returns its file.
PacketFile& openPacket(NodeRecord& node);
// After each message written to a packet: once the packets hold more than
// their memory together, those holding the most are written.
void finishPacketMessage();
void closePacketSlot(int slot);
void closeAllPackets();
// Writes every packet's held bytes to its file (nothing is closed), so that
// what was forwarded is on disk before the packet it came in is deleted.
void flushAllPackets();
// The same without stopping the run: false when some packet could not be
// written now or at any time before in this run (the others are written
// all the same).
bool tryFlushAllPackets();
// Every packet name used so far is kept in VORLAN.SEQ before the first
// packet leaves TEMPPATH, so no later run names a packet the same while
// the first still waits in its bundle.
void keepPacketNumbers();
// A packet of another run (`name` in the form hexLong gives) joins this
// run's packing: its number counts as handed out.
void notePacketName(const std::string& name);

// Notes each packet's length on disk: what it holds now is secured.
void notePacketsSecured();
// For a stop that keeps nothing of what was handled since the last secured
// point: every packet goes back to its length then, and one created since
// goes, so that the next run, tossing that mail again, sends it once. Stops
// on nothing.
void cutPacketsBackToSecured();

// Ends the run on a failed packet file operation, noting it (writeFailed).
[[noreturn]] void packetFileStop(int error, const std::string& what);

std::string hexLong(uint32_t value);
uint32_t packedNow();

}  // namespace vorlan
