/*
 * Gathers what each destination is to get and puts it into that node's flow-file outbound.
 * finishFlowOutbound builds one Target per address from leftover packets, this run's packets and
 * netmail, then finishTarget handles them one by one under the node's busy flag. Packets go into
 * bundles and netmail into one packet per flavour, and flow lines then name the files for the
 * mailer. Where a node is busy or a file cannot be used, its mail stays where it is for a later
 * run.
 */
#include "outbound/flow_outbound.h"

#include <algorithm>

#include "common/current_message.h"
#include "common/log.h"
#include "common/run_summary.h"
#include "config/packet_origin.h"
#include "config/settings.h"
#include "formats/packet_header.h"
#include "outbound/archiver_run.h"
#include "outbound/busy_flag.h"
#include "outbound/day_code.h"
#include "outbound/flow_file.h"
#include "outbound/flow_paths.h"
#include "outbound/netmail_out.h"
#include "outbound/outbound_paths.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/path.h"

namespace vorlan {
namespace {

void consoleLine(const std::string& text) {
  platform::consoleWrite(text);
  platform::consoleLineEnd();
}

// Everything one node's (or one routing node's) files get in this run.
struct Target {
  NetAddress address;
  NodeRecord* node = nullptr;  // none for a ROUTE node outside the configuration
  std::vector<std::string> packets;
  // Points into the vector finishFlowOutbound holds, which must outlive the targets.
  std::vector<const OutgoingNetmail*> netmail;
};

// One entry per address, so that a node's files are handled under a single flag. The reference is
// good only until the next call, since push_back may move the elements.
Target& targetFor(std::vector<Target>& targets, const NetAddress& address) {
  for (Target& t : targets) {
    if (sameAddress(t.address, address)) return t;
  }
  targets.push_back(Target());
  targets.back().address = address;
  targets.back().node = findNode(address);
  return targets.back();
}

// Eight hex digits and .PKT in either case: "1acf73cb.pkt" passes, "message1.pkt" does not.
bool isPacketFileName(const std::string& name) {
  if (name.size() != 12 || !platform::sameNameIgnoringCase(name.substr(8), ".PKT")) return false;
  for (size_t i = 0; i < 8; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool containsName(const std::set<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (platform::sameNameIgnoringCase(n, name)) return true;
  }
  return false;
}

// A size of 0 means an empty file only when *opened is true. The caller must look at it before
// taking a bundle for one that was sent.
int64_t sizeOf(const std::string& path, bool* opened) {
  platform::File f;
  int64_t size = 0;
  *opened = f.open(path, platform::OpenMode::kRead) == 0 && f.size(&size) == 0;
  return size;
}

// Which bundle the packets go into. A bundle still listed in a flow file
// waits to be sent and is added to (today's first); one that is not listed
// and not empty was never sent and is listed again, so nothing is lost. An
// empty, unlisted one was sent and truncated by the mailer: it goes, and the
// greatest of today's numbers is followed by the next.
std::string chooseFlowBundle(const NodeRecord& node, const FlowPlace& place,
                             std::vector<std::string>& lines, bool& listed) {
  const std::vector<std::string> inFlow = listedFiles(place);
  std::vector<std::string> waiting, sent;
  // The search pattern takes any extension, so isBundleNameOf sorts out files that merely share
  // the prefix.
  for (const std::string& name :
       platform::findNormalFiles(place.directory + bundlePrefix(node.address) + ".*")) {
    if (!isBundleNameOf(name, node.address)) continue;
    const std::string path = place.directory + name;
    bool opened = false;
    const int64_t size = sizeOf(path, &opened);
    if (!opened) {
      logLine("Can't open old archive " + path + ", left as it is");
      continue;
    }
    bool isWaiting = isListed(inFlow, path);
    if (!isWaiting && size > 0) {
      consoleLine("Listing unsent archive " + path + " again");
      // The line is only collected here; packBundles writes it together with the others.
      lines.push_back("#" + path);
      isWaiting = true;
    }
    (isWaiting ? waiting : sent).push_back(name);
  }
  // The name has eight digits and a dot, so the day code is at positions 9 and 10: "MO" in
  // "0000ffff.MO3".
  auto today = [](const std::string& name) {
    return platform::sameNameIgnoringCase(name.substr(9, 2), dayCode);
  };
  std::string chosen;
  for (const std::string& name : waiting) {
    // Today's bundle wins over one of another day, and between equals the greater name wins. With
    // SU5, MO1 and MO3 waiting on a Monday, MO3 is chosen.
    if (chosen.empty() || (today(name) && !today(chosen)) ||
        (today(name) == today(chosen) && name > chosen)) {
      chosen = name;
    }
  }
  // True also for a bundle whose line was just put into lines, so packBundles does not add it
  // twice.
  listed = !chosen.empty();
  if (chosen.empty()) {
    // Nothing is waiting, so the number goes on from today's greatest sent one: after MO3 comes
    // MO4. With none from today a new name is made.
    for (const std::string& name : sent) {
      if (today(name) && name > chosen) chosen = name;
    }
    chosen = chosen.empty() ? newBundleName(node.address) : nextBundleName(chosen);
  }
  // Deleted only now, because the names were still needed to find the next number.
  for (const std::string& name : sent) platform::deleteFile(place.directory + name);
  return chosen;
}

// Each packet leaves TEMPPATH on its own, once it is archived or moved, so one failure does not
// hold up the rest. The flow lines are written last, when the files they name are in place.
void packBundles(const NodeRecord& node, const FlowPlace& place,
                 const std::vector<std::string>& packets) {
  std::vector<std::string> lines;
  bool listed = false;
  const std::string bundle = place.directory + chooseFlowBundle(node, place, lines, listed);
  for (const std::string& packet : packets) {
    const std::string source = settings.TEMPPATH + packet;
    consoleLine("Packing " + packet + " for " + fullAddress(node.address) + " into " + bundle);
    if (runArchiver(node, bundle, source, packet)) {
      // If the run ends before the flow file is written, the filled bundle is on disk but
      // unlisted, and the next run's chooseFlowBundle lists it again.
      platform::deleteFile(source);
      ++runSummary.bundlesWritten;
      logAt(kLogDetail, "Bundle " + bundle + " written for " + fullAddress(node.address));
      continue;
    }
    // Unarchived, the packet goes out as it is and is deleted once sent.
    const std::string loose = place.directory + packet;
    if (platform::renameFile(source, loose) == 0) {
      lines.push_back("^" + loose);
      ++runSummary.packetsWritten;
      logAt(kLogDetail, "Packet " + loose + " sent unarchived to " + fullAddress(node.address));
    } else {
      logLine("Can't move " + source + " to " + loose + ": it waits for the next run");
    }
  }
  bool opened = false;
  // A new bundle is listed only if something went into it. When the archiver failed for each
  // packet there is no file to name.
  if (!listed && sizeOf(bundle, &opened) > 0) lines.push_back("#" + bundle);
  if (int e = appendFlowLines(place, nodeFlavour(node), lines)) {
    logLine("Can't write the flow file of " + fullAddress(node.address) + " (error " +
            std::to_string(e) + ")");
  }
}

// Opens the place's netmail packet of flavour `f` positioned before its
// terminator, making it with its header when missing. False, with a log
// line, for a file that is not a packet: its netmail waits.
bool openNetmailPacket(const Target& t, const std::string& path, platform::File& file) {
  int e = file.open(path, platform::OpenMode::kReadWrite);
  if (e == 0) {
    unsigned char header[kPacketHeaderSize] = {};
    // Starts as nonzero bytes, so that only bytes really read can pass for the terminator.
    unsigned char end[2] = {1, 1};
    int64_t size = 0;
    size_t got = 0;
    // The file must hold at least a header and the two closing zero bytes. The last seek goes back
    // before those two, because reading them moved the position to the end; new messages then
    // overwrite the old terminator.
    bool sound = file.size(&size) == 0 && size >= static_cast<int64_t>(kPacketHeaderSize + 2) &&
                 file.read(header, sizeof header, &got) == 0 && packetHeaderValid(header, got) &&
                 file.seek(size - 2) == 0 && file.readExact(end, 2) == 0 && end[0] == 0 &&
                 end[1] == 0 && file.seek(size - 2) == 0;
    if (!sound) {
      file.close();
      logLine("Netmail packet " + path + " is not a sound packet: its netmail waits");
      return false;
    }
    return true;
  }
  // Only a missing file leads to a new packet. One that exists but cannot be opened is left alone.
  if (e != platform::kFileNotFound) {
    logLine("Can't open netmail packet " + path + " (error " + std::to_string(e) + ")");
    return false;
  }
  if (int c = file.open(path, platform::OpenMode::kCreateNew)) {
    logLine("Can't make netmail packet " + path + " (error " + std::to_string(c) + ")");
    return false;
  }
  PacketHeaderValues v;
  v.own = matchAka(t.address);
  v.dest = t.address;
  v.when = platform::localNow();
  // A routing node outside the configuration has no record, so no password is set for it.
  if (t.node != nullptr) v.password = t.node->password;
  v.fsc0045 = settings.FSC0045 || (t.node != nullptr && (t.node->flags & kNodeFsc0045));
  unsigned char header[kPacketHeaderSize + 2] = {};
  encodePacketHeader(v, header);
  // The header goes out without a terminator, which packNetmail writes after the last message.
  if (int w = file.write(header, kPacketHeaderSize)) platform::ioStop(w, "writing " + path);
  return true;
}

// Makes or extends one packet per flavour. The order matters: messages, terminator and close
// first, then the flow lines for attached files, and the marking as sent last. A run that ends
// early thus leaves the netmail unmarked, to be packed again rather than lost.
void packNetmail(const Target& t, const FlowPlace& place) {
  for (Flavour f : {Flavour::kNormal, Flavour::kCrash, Flavour::kHold, Flavour::kDirect}) {
    std::vector<const OutgoingNetmail*> these;
    for (const OutgoingNetmail* m : t.netmail) {
      if (m->flavour == f) these.push_back(m);
    }
    if (these.empty()) continue;
    const std::string path = place.directory + place.base + netmailExtension(f);
    platform::File file;
    if (!openNetmailPacket(t, path, file)) continue;
    std::vector<std::string> lines;
    for (const OutgoingNetmail* m : these) {
      consoleLine("Netmail " + m->path + " to " + fullAddress(m->destination) + " into " + path);
      // The old terminator may already be overwritten here, so a failed write goes to ioStop
      // instead of a log line and the next message.
      if (int e = file.write(m->packed)) platform::ioStop(e, "writing " + path);
      lines.insert(lines.end(), m->flowLines.begin(), m->flowLines.end());
    }
    static const unsigned char kTerminator[2] = {0, 0};
    // Two zero bytes end the packet; openNetmailPacket looks for them the next time.
    if (int e = file.write(kTerminator, 2)) platform::ioStop(e, "writing " + path);
    if (int e = file.close()) platform::ioStop(e, "closing " + path);
    if (int e = appendFlowLines(place, f, lines)) {
      logLine("Can't write the flow file of " + fullAddress(t.address) + " (error " +
              std::to_string(e) + ")");
    }
    for (const OutgoingNetmail* m : these) {
      if (int e = markNetmailSent(*m)) {
        logLine("Can't mark netmail " + m->path + " sent (error " + std::to_string(e) + ")");
      }
    }
  }
}

void finishTarget(const Target& t) {
  FlowPlace place;
  int error = 0;
  if (!flowPlace(t.address, place, &error)) {
    logLine("OUTBOUND directory for " + fullAddress(t.address) + " not found (error " +
            std::to_string(error) + "): its mail waits");
    return;
  }
  BusyFlag flag;
  const BusyState state = flag.acquire(place);
  if (state == BusyState::kBusy) {
    consoleLine(fullAddress(t.address) + " is busy (" + flag.path() + "): its mail waits");
    logAt(kLogRun, fullAddress(t.address) + " is busy (" + flag.path() + "): its mail waits");
  }
  // kFailed needs no message here, since acquire has logged it. In both cases nothing was touched:
  // the packets are still in TEMPPATH and the netmail is unmarked.
  if (state != BusyState::kOurs) return;
  // What the mailer did before the flag was ours may not be in a listing
  // read earlier.
  platform::forgetDirectoryListings();
  // Packets come only from configured nodes, so a target without a record has netmail alone.
  if (t.node != nullptr && !t.packets.empty()) packBundles(*t.node, place, t.packets);
  if (!t.netmail.empty()) packNetmail(t, place);
  flag.release();
}

}  // namespace

// Finds packets of earlier runs in TEMPPATH and gives them to nodes by the destination in their
// headers. Files that cannot be read, have no valid header, come from an address not ours or go to
// an unknown node are skipped and stay where they are.
std::map<NodeRecord*, std::vector<std::string>> waitingPackets(const std::set<std::string>& thisRun) {
  std::map<NodeRecord*, std::vector<std::string>> out;
  for (const std::string& name : platform::findNormalFiles(settings.TEMPPATH + "*.PKT")) {
    if (!isPacketFileName(name) || containsName(thisRun, name)) continue;
    platform::File f;
    if (f.open(settings.TEMPPATH + name, platform::OpenMode::kRead) != 0) continue;
    unsigned char header[kPacketHeaderSize] = {};
    size_t got = 0;
    const bool read = f.read(header, sizeof header, &got) == 0;
    f.close();
    if (!read || !packetHeaderValid(header, got)) continue;
    const PacketOrigin origin = decodePacketOrigin(header);
    const NetAddress& o = origin.address;
    if (!isOwnAddress(o.zone, o.net, o.node, o.point)) continue;
    NetAddress dest = decodePacketDestination(header, origin.form);
    // The domain is taken from the zone before findNode looks up the address.
    dest.domain = domainOfZone(dest.zone);
    if (NodeRecord* node = findNode(dest)) out[node].push_back(name);
  }
  return out;
}

void finishFlowOutbound() {
  consoleLine("Packing outbound mail into the flow-file outbound...");
  std::vector<Target> targets;
  std::set<std::string> thisRun;
  // This run's packets are in TEMPPATH too. Without their names here, waitingPackets would return
  // them as leftovers and they would be packed twice.
  for (const auto& node : tables.nodes) {
    if (node->flags & kMailWritten) thisRun.insert(node->packetName);
  }
  // Leftovers are added before this run's packets, so a node's older mail is packed first.
  for (auto& [node, names] : waitingPackets(thisRun)) {
    Target& t = targetFor(targets, node->address);
    t.packets.insert(t.packets.end(), names.begin(), names.end());
  }
  for (const auto& node : tables.nodes) {
    if (node->flags & kMailWritten) targetFor(targets, node->address).packets.push_back(node->packetName);
  }
  const std::vector<OutgoingNetmail> netmail = collectOutgoingNetmail();
  // Netmail is grouped by the node it travels through, which may differ from its destination.
  for (const OutgoingNetmail& m : netmail) targetFor(targets, m.via).netmail.push_back(&m);
  // The map above is ordered by pointer, so sorting by address gives the same order in every run.
  std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
    return addressLess(a.address, b.address);
  });
  for (const Target& t : targets) finishTarget(t);
}

}  // namespace vorlan
