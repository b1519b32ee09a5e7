#include "outbound/packet_slots.h"

#include <algorithm>

#include "config/settings.h"
#include "formats/packet_header.h"
#include "outbound/packet_sequence.h"
#include "outbound/secured_point.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/module_state.h"

namespace vorlan {

PacketSlotTable packetSlots;

namespace {

int usableSlots() {
  int n = settings.MAXFCBS;
  if (n < 1) n = 1;
  if (n > kPacketSlots) n = kPacketSlots;
  return n;
}

// The message is put together only when there is an error to report: these
// run for nearly every forwarded message.
void stopOn(int error, std::string_view verb, std::string_view name) {
  if (error != 0) packetFileStop(error, std::string(verb) + std::string(name));
}

void readSequenceOnce() {
  if (packetSlots.sequenceRead) return;
  packetSlots.sequenceRead = true;
  packetSlots.keptPacketNumber = readPacketSequence();
  if (packetSlots.keptPacketNumber > packetSlots.lastPacketNumber) {
    packetSlots.lastPacketNumber = packetSlots.keptPacketNumber;
  }
}

// A fresh name: above every name handed out before, in this run or kept
// from earlier ones, and never a file already lying in TEMPPATH or
// ARCHIVEPATH (a packet of a run that could not keep its number, or one
// attached unarchived), so no packet is ever truncated or replaced.
void createPacketFile(NodeRecord& node, PacketFile& file) {
  readSequenceOnce();
  int32_t n = static_cast<int32_t>(packedNow());
  for (;;) {
    if (n <= packetSlots.lastPacketNumber) n = packetSlots.lastPacketNumber + 1;
    packetSlots.lastPacketNumber = n;
    node.packetName = hexLong(static_cast<uint32_t>(n)) + ".pkt";
    if (settings.ARCHIVEPATH != settings.TEMPPATH &&
        platform::fileExists(settings.ARCHIVEPATH + node.packetName)) {
      continue;
    }
    const std::string path = settings.TEMPPATH + node.packetName;
    int e = file.open(path, platform::OpenMode::kCreateNew);
    if (e == 0) {
      packetSlots.createdSinceSecured.insert(&node);
      notePacketCreated(node.packetName);
      break;
    }
    if (e != platform::kFileExists) packetFileStop(e, "creating " + path);
  }
  node.flags |= kPacketCreated;
}

constexpr size_t kPiecesForAllPackets = kHeldForAllPackets / HeldBytes::kPiece;

// The header of node's packet, with its terminator.
void encodeHeaderFor(const NodeRecord& node, const platform::DosDateTime& when,
                     unsigned char header[kPacketHeaderSize + 2]) {
  PacketHeaderValues v;
  v.own = matchAka(node.address);
  v.dest = node.address;
  v.when = when;
  v.password = node.password;
  v.fsc0045 = settings.FSC0045 || (node.flags & kNodeFsc0045);
  std::fill(header, header + kPacketHeaderSize + 2, 0);
  encodePacketHeader(v, header);
}

// A packet whose bytes waited in memory was changed from outside meanwhile:
// they go where a reopen would put them then, just before the terminator the
// file has now, and an emptied file first gets a fresh header. What was
// already on disk went with the change; what waited was never there and is
// kept.
int packetChangedOutside(PacketFile& file, int64_t sizeNow, void* context) {
  const NodeRecord& node = *static_cast<const NodeRecord*>(context);
  if (sizeNow == 0) {
    unsigned char header[kPacketHeaderSize + 2];
    encodeHeaderFor(node, platform::localNow(), header);
    if (int e = file.writeAt(0, header, sizeof header)) return e;
    file.moveHeldTo(kPacketHeaderSize);
  } else {
    file.moveHeldTo(sizeNow >= 2 ? sizeNow - 2 : 0);
  }
  return 0;
}

// Out of the slot, as the slot table sees it; the bytes it holds stay with
// it until it comes back or the packets are closed.
void evictPacketSlot(int slot) {
  PacketSlot& s = packetSlots.slots[slot];
  if (packetSlots.parked.size() >= kMostParked) {
    closePacketSlot(slot);
    return;
  }
  stopOn(s.file.release(), "closing ", s.file.hostPath());
  packetSlots.parked[s.owner] = std::move(s.file);
  s.owner->packetSlot = 0;
  s.owner = nullptr;
}

// Where a packet in a slot or put aside ends, as its own handle knows it
// (just after the packets were flushed, every byte it holds is on disk);
// -1 for a packet closed. The node is only compared: the tables may have
// been replaced since its packet was made.
int64_t ownPacketSize(const NodeRecord* node) {
  for (const PacketSlot& s : packetSlots.slots) {
    if (s.owner == node) return s.file.knownSize();
  }
  const auto p = packetSlots.parked.find(node);
  return p != packetSlots.parked.end() ? p->second.knownSize() : -1;
}

}  // namespace

void startOutboundPackets() {
  // The nodes a change check would ask may be gone by now.
  for (PacketSlot& s : packetSlots.slots) {
    s.file.setChangedCheck(nullptr, nullptr);
    s.file.close();
    s.owner = nullptr;
    s.openSeq = 0;
  }
  for (auto& [owner, file] : packetSlots.parked) file.setChangedCheck(nullptr, nullptr);
  packetSlots.parked.clear();
  packetSlots.openCounter = 0;
  packetSlots.lastPacketNumber = 0;
  packetSlots.sequenceRead = false;
  packetSlots.keptPacketNumber = 0;
  packetSlots.writeFailed = false;
  packetSlots.securedSizes.clear();
  packetSlots.createdSinceSecured.clear();
  packetSlots.hostPaths.clear();
  // Pieces given back are kept for the next packet, up to a message past
  // what all may hold.
  HeldBytes::keepAtMost(kPiecesForAllPackets + 64);
}

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "packet slots", startOutboundPackets);
}  // namespace

void notePacketName(const std::string& name) {
  readSequenceOnce();
  const int32_t n = static_cast<int32_t>(std::stoul(name.substr(0, 8), nullptr, 16));
  if (n > packetSlots.lastPacketNumber) packetSlots.lastPacketNumber = n;
}

void notePacketsSecured() {
  for (const auto& [node, known] : packetSlots.hostPaths) {
    packetSlots.createdSinceSecured.erase(node);
    int64_t size = ownPacketSize(node);
    if (size < 0) {
      platform::File f;
      if (f.openHost(known.hostPath, platform::OpenMode::kRead) != 0 || f.size(&size) != 0) {
        // Not known: such a packet is left as it is at a stop.
        packetSlots.securedSizes.erase(node);
        continue;
      }
    }
    packetSlots.securedSizes[node] = size;
  }
}

void cutPacketsBackToSecured() {
  for (const auto& [node, known] : packetSlots.hostPaths) {
    if (packetSlots.createdSinceSecured.count(node) != 0) {
      platform::deleteFile(known.dosPath);
      continue;
    }
    const auto secured = packetSlots.securedSizes.find(node);
    if (secured == packetSlots.securedSizes.end()) continue;
    platform::File f;
    if (f.openHost(known.hostPath, platform::OpenMode::kReadWrite) == 0) f.truncate(secured->second);
    f.close();
  }
}

void packetFileStop(int error, const std::string& what) {
  packetSlots.writeFailed = true;
  platform::ioStop(error, what);
}

void keepPacketNumbers() {
  if (!packetSlots.sequenceRead || packetSlots.lastPacketNumber == packetSlots.keptPacketNumber) return;
  writePacketSequence(packetSlots.lastPacketNumber);
  packetSlots.keptPacketNumber = packetSlots.lastPacketNumber;
}

std::string hexLong(uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i) {
    s[static_cast<size_t>(i)] = digits[value & 0xF];
    value >>= 4;
  }
  return s;
}

uint32_t packedNow() { return platform::packDosDateTime(platform::localNow()); }

PacketFile& openPacket(NodeRecord& node) {
  if (node.packetSlot != 0) return packetSlots.slots[node.packetSlot].file;
  const int limit = usableSlots();
  int slot = 0;
  for (int i = 1; i <= limit && slot == 0; ++i) {
    if (packetSlots.slots[i].owner == nullptr) slot = i;
  }
  if (slot == 0) {
    slot = 1;
    for (int i = 2; i <= limit; ++i) {
      if (packetSlots.slots[i].openSeq < packetSlots.slots[slot].openSeq) slot = i;
    }
    evictPacketSlot(slot);
  }
  if (++packetSlots.openCounter > kOpenCounterLimit) {
    for (PacketSlot& s : packetSlots.slots) s.openSeq = 0;
    packetSlots.openCounter = 1;
  }
  PacketSlot& s = packetSlots.slots[slot];
  if (auto p = packetSlots.parked.find(&node); p != packetSlots.parked.end()) {
    // On from just before its terminator, with what it holds. Whether the
    // file was changed from outside meanwhile shows when it is next opened
    // to be written (packetChangedOutside).
    s.file = std::move(p->second);
    packetSlots.parked.erase(p);
    s.owner = &node;
    s.openSeq = packetSlots.openCounter;
    node.packetSlot = static_cast<uint16_t>(slot);
    node.flags |= kMailWritten;
    return s.file;
  }
  const platform::DosDateTime now = platform::localNow();
  if (node.flags & kPacketCreated) {
    const std::string path = settings.TEMPPATH + node.packetName;
    auto known = packetSlots.hostPaths.find(&node);
    if (known != packetSlots.hostPaths.end() && known->second.dosPath == path) {
      stopOn(s.file.openHost(known->second.hostPath, platform::OpenMode::kReadWrite),
             "opening ", path);
    } else {
      stopOn(s.file.open(path, platform::OpenMode::kReadWrite), "opening ", path);
    }
  } else {
    createPacketFile(node, s.file);
  }
  packetSlots.hostPaths[&node] = {settings.TEMPPATH + node.packetName, s.file.hostPath()};
  // Held bytes are written between messages only (finishPacketMessage), so
  // that they always start with a whole message.
  s.file.setChangedCheck(&packetChangedOutside, &node);
  s.owner = &node;
  s.openSeq = packetSlots.openCounter;
  node.packetSlot = static_cast<uint16_t>(slot);
  node.flags |= kMailWritten | kPacketCreated;

  const std::string& path = s.file.hostPath();
  int64_t size = s.file.sizeAtOpen();
  if (size == 0) {
    unsigned char header[kPacketHeaderSize + 2];
    encodeHeaderFor(node, now, header);
    // On disk at once: a packet put aside is known unchanged by its size,
    // and an empty file emptied from outside would not show.
    stopOn(s.file.writeAt(0, header, sizeof header), "writing ", path);
    size = sizeof header;
  }
  // A file cut to a single byte from outside is never sought before its start.
  stopOn(s.file.seek(size >= 2 ? size - 2 : 0), "seeking ", path);
  return s.file;
}

void closePacketSlot(int slot) {
  if (slot < 1 || slot > kPacketSlots) return;
  PacketSlot& s = packetSlots.slots[slot];
  if (s.owner == nullptr) return;
  const std::string path = s.file.hostPath();
  int e = s.file.close();
  s.owner->packetSlot = 0;
  s.owner = nullptr;
  stopOn(e, "closing ", path);
}

void closeAllPackets() {
  for (int i = 1; i <= kPacketSlots; ++i) closePacketSlot(i);
  for (auto& [owner, file] : packetSlots.parked) {
    const std::string path = file.hostPath();
    stopOn(file.close(), "closing ", path);
  }
  packetSlots.parked.clear();
}

// The packet holding the most is written, then the next, until what they
// hold fits again. Each is so written at about twice the even share of the
// memory, where a fixed share each would be written at the share while the
// others held half of theirs on average: half the writes, and for a packet
// out of its slot half the reopens, in the same memory.
void finishPacketMessage() {
  while (HeldBytes::piecesInUse() > kPiecesForAllPackets) {
    PacketFile* most = nullptr;
    bool parked = false;
    for (PacketSlot& s : packetSlots.slots) {
      if (s.owner != nullptr && (most == nullptr || s.file.held() > most->held())) most = &s.file;
    }
    for (auto& [owner, file] : packetSlots.parked) {
      if (most == nullptr || file.held() > most->held()) {
        most = &file;
        parked = true;
      }
    }
    if (most == nullptr || most->held() == 0) return;
    stopOn(most->flush(), "writing ", most->hostPath());
    // Out of its slot, it keeps no descriptor.
    if (parked) stopOn(most->release(), "closing ", most->hostPath());
  }
}

bool tryFlushAllPackets() {
  for (PacketSlot& s : packetSlots.slots) {
    if (s.owner != nullptr && s.file.flush() != 0) packetSlots.writeFailed = true;
  }
  for (auto& [owner, file] : packetSlots.parked) {
    if (file.flush() != 0) packetSlots.writeFailed = true;
  }
  return !packetSlots.writeFailed;
}

void flushAllPackets() {
  for (PacketSlot& s : packetSlots.slots) {
    if (s.owner != nullptr) stopOn(s.file.flush(), "writing ", s.file.hostPath());
  }
  for (auto& [owner, file] : packetSlots.parked) {
    stopOn(file.flush(), "writing ", file.hostPath());
    stopOn(file.release(), "closing ", file.hostPath());
  }
}

}  // namespace vorlan
