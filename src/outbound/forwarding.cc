#include "outbound/forwarding.h"

#include <algorithm>

#include "common/current_message.h"
#include "common/run_summary.h"
#include "config/settings.h"
#include "formats/packed_message.h"
#include "formats/packet_header.h"
#include "outbound/packet_slots.h"
#include "outbound/seen_by.h"
#include "platform/exit.h"
#include "platform/module_state.h"

namespace vorlan {

ForwardingState forwardingState;

void resetForwarding() { forwardingState = ForwardingState(); }

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "forwarding", resetForwarding);

constexpr const char kStrippedTear[] = "--- \r";

void writeLocalText(PacketOut& out) {
  const CurrentMessageState& m = CurrentMessage;
  uint32_t cut = m.tearOffset != 0 ? m.tearOffset
                 : m.originOffset != 0 ? m.originOffset
                                       : m.seenByOffset;
  // A "---" line below the SEEN-BY lines is no tear line of the text.
  cut = std::min<uint32_t>(cut, m.seenByOffset);
  out.writeText(0, cut);
  if (settings.STRIPTEAR) {
    out.write(kStrippedTear);
  } else {
    out.write(std::string("--- Vorlan ") + kVersion + "\r");
  }
  if (m.originOffset != 0 && m.originOffset < m.seenByOffset) {
    out.writeText(m.originOffset, m.seenByOffset);
  }
}

// Zone, net, node and domain: what a node destination is found by.
bool nodeLess(const NetAddress& a, const NetAddress& b) {
  if (a.zone != b.zone) return a.zone < b.zone;
  if (a.net != b.net) return a.net < b.net;
  if (a.node != b.node) return a.node < b.node;
  return a.domain < b.domain;
}

// The nodes the message's own SEEN-BY entries name, as read once for the
// message (each taking what it leaves out from the entry before it).
void readAlreadySeen() {
  std::vector<NetAddress>& seen = forwardingState.alreadySeen;
  seen.clear();
  const MessageLists& lists = messageLists();
  for (const ListAddress& a : lists.seenBy) {
    if (a.point == 0) seen.push_back(NetAddress{a.zone, a.net, a.node, 0, lists.domains[a.domain]});
  }
  // Looked up once per destination: sorted, a big area with long SEEN-BY
  // lines costs a search per node, not a walk of every entry.
  std::sort(seen.begin(), seen.end(), nodeLess);
}

bool alreadySeen(const NetAddress& dest) {
  if (dest.point != 0) return false;
  return std::binary_search(forwardingState.alreadySeen.begin(), forwardingState.alreadySeen.end(),
                            dest, nodeLess);
}

}  // namespace

void forwardMessage(AreaRecord& area, bool isLocal) {
  CurrentMessageState& m = CurrentMessage;
  const uint32_t end = messageTextEnd();
  const uint16_t last = static_cast<uint16_t>(end > 0 ? end - 1 : 0);
  // A PATH without SEEN-BY lines: the SEEN-BY lines go just before it, so
  // that the old PATH is not carried twice.
  if (m.seenByOffset == 0) m.seenByOffset = m.pathOffset != 0 ? m.pathOffset : last;
  if (m.pathOffset == 0) m.pathOffset = last;
  forwardingState.alreadySeen.clear();
  holdMessageLists();
  if (settings.SKIPSEEN && !isLocal) readAlreadySeen();
  for (NodeRecord* node : area.nodes) forwardToNode(area, *node, isLocal);
  releaseMessageLists();
  forwardingState.alreadySeen.clear();
}

void forwardToNode(AreaRecord& area, NodeRecord& node, bool isLocal) {
  CurrentMessageState& m = CurrentMessage;
  const NetAddress& dest = node.address;
  const NetAddress aka = matchAka(dest);
  if (isLocal) m.origAddress = aka;
  m.origNet = aka.net;
  m.origNode = aka.node;
  if (!isLocal && sameAddress(dest, m.origAddress)) return;
  // SKIPSEEN: a node the message has already seen would only drop the copy
  // as a duplicate.
  if (!isLocal && alreadySeen(dest)) return;
  ++runSummary.forwarded;

  writeAddress(dest, " ");

  PacketFile& file = openPacket(node);
  PacketOut out;
  out.file = &file;

  PackedMessageHeader h;
  h.origNode = m.origNode;
  h.destNode = dest.node;
  h.origNet = m.origNet;
  h.destNet = dest.net;
  h.attribute = m.attribute;
  h.cost = 0;
  unsigned char header[kPackedHeaderSize];
  encodePackedHeader(h, header);
  out.write(header, sizeof header);

  if (isLocal && (settings.RETEAR || settings.STRIPTEAR)) {
    writeLocalText(out);
  } else {
    out.writeText(0, m.seenByOffset);
  }
  writeSeenBy(out, area, node);
  writePath(out, aka);

  static const unsigned char kEnd[3] = {0, 0, 0};  // end of text, packet terminator
  out.write(kEnd, sizeof kEnd);
  if (int e = file.seek(file.position() - 2)) packetFileStop(e, "seeking " + file.hostPath());
  finishPacketMessage();
  node.flags |= kMailWritten;
}

}  // namespace vorlan
