/*
 * Takes packets still lying in TEMPPATH into this run. Each candidate is read whole, matched to a
 * node by its header, cut after its last whole message and queued by name on that node. Files that
 * cannot be read or match no node stay where they are, while an I/O error during the cut ends the
 * run through ioStop. The node tables and the attached packets in netmailScan must be filled
 * beforehand.
 */
#include "outbound/leftover_packets.h"

#include <string>

#include "common/current_message.h"
#include "config/packet_origin.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/packed_message.h"
#include "formats/packet_header.h"
#include "formats/text_fields.h"
#include "outbound/netmail_scan.h"
#include "outbound/packet_slots.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/exit.h"
#include "platform/file.h"

namespace vorlan {
namespace {

constexpr int kPackedStrings = 5;  // date, to, from, subject, text

// Where the last whole message ends (the header's end when none is whole).
size_t wholeMessagesEnd(const std::string& data) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t end = kPacketHeaderSize;
  while (end + kPackedHeaderSize <= data.size() &&
         judgePackedHeader(bytes + end, kPackedHeaderSize) == PackedHeaderVerdict::kMessage) {
    size_t at = end + kPackedHeaderSize;
    for (int i = 0; i < kPackedStrings; ++i) {
      const size_t nul = data.find('\0', at);
      // A string without its NUL means the message was broken off. end still stands at that
      // message's start, so the whole of it is cut.
      if (nul == std::string::npos) return end;
      at = nul + 1;
    }
    end = at;
  }
  return end;
}

// The node a packet of this system is addressed to, or nullptr.
NodeRecord* ownerOf(const std::string& data) {
  const auto* header = reinterpret_cast<const unsigned char*>(data.data());
  if (!packetHeaderValid(header, data.size() < kPacketHeaderSize ? data.size() : kPacketHeaderSize)) {
    return nullptr;
  }
  const PacketOrigin origin = decodePacketOrigin(header);
  const NetAddress& o = origin.address;
  // The packet must come from one of our addresses as well as go to a known node. Zone, net, node
  // and point are compared; the domain is not.
  if (!isOwnAddress(o.zone, o.net, o.node, o.point)) return nullptr;
  const NetAddress d = decodePacketDestination(header, origin.form);
  for (const auto& node : tables.nodes) {
    const NetAddress& a = node->address;
    if (a.zone == d.zone && a.net == d.net && a.node == d.node && a.point == d.point) return node.get();
  }
  return nullptr;
}

bool writtenThisRun(const std::string& name) {
  for (const auto& node : tables.nodes) {
    if ((node->flags & kPacketCreated) && upperCased(node->packetName) == upperCased(name)) return true;
  }
  return false;
}

// Cuts what follows the last whole message and ends the packet there; false
// when it holds no whole message.
bool cutAfterWholeMessages(const std::string& path, const std::string& data) {
  const size_t end = wholeMessagesEnd(data);
  if (end == kPacketHeaderSize) return false;
  // Already ends in exactly the two terminating NULs, so the file is not touched.
  if (data.size() == end + 2 && data[end] == '\0' && data[end + 1] == '\0') return true;
  platform::File f;
  if (int e = f.open(path, platform::OpenMode::kReadWrite)) platform::ioStop(e, "opening " + path);
  // The cut comes before the new terminator. If the run stops between the two, the next one finds
  // the same end and completes the packet.
  if (int e = f.truncate(static_cast<int64_t>(end))) platform::ioStop(e, "truncating " + path);
  if (int e = f.seek(static_cast<int64_t>(end))) platform::ioStop(e, "seeking " + path);
  if (int e = f.write(std::string(2, '\0'))) platform::ioStop(e, "writing " + path);
  if (int e = f.close()) platform::ioStop(e, "closing " + path);
  return true;
}

}  // namespace

void adoptLeftoverPackets() {
  for (const std::string& name : platform::findNormalFiles(settings.TEMPPATH + "*.PKT")) {
    if (!isLoosePacketName(name) || writtenThisRun(name) ||
        netmailScan.attachedPackets.count(upperCased(name)) != 0) {
      continue;
    }
    const std::string path = settings.TEMPPATH + name;
    std::string data;
    if (platform::readWholeFile(path, &data) != 0 || data.size() < kPacketHeaderSize) continue;
    NodeRecord* node = ownerOf(data);
    if (node == nullptr) continue;
    if (!cutAfterWholeMessages(path, data)) {
      // Only the header made it: there is nothing to send.
      platform::deleteFile(path);
      continue;
    }
    platform::consoleWrite("Packet " + name + " of an interrupted run goes on to " +
                           formatAddress(node->address, true, true, false));
    platform::consoleLineEnd();
    node->leftoverPackets.push_back(name);
    node->flags |= kMailWritten;
    notePacketName(name);
  }
}

}  // namespace vorlan
