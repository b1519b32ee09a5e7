#include "outbound/file_attaches.h"

#include <string>

#include "common/current_message.h"
#include "common/external_programs.h"
#include "common/log.h"
#include "common/run_summary.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/header_fields.h"
#include "formats/text_fields.h"
#include "outbound/archiver_run.h"
#include "outbound/attach_message.h"
#include "outbound/flow_outbound.h"
#include "outbound/flow_paths.h"
#include "outbound/forwarded_mail.h"
#include "outbound/leftover_packets.h"
#include "outbound/packet_slots.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"

namespace vorlan {
namespace {

void consoleLine(const std::string& text) {
  platform::consoleWrite(text);
  platform::consoleLineEnd();
}

// The bundle this run's packet goes into, in `dir`.
std::string chooseBundleName(const NodeRecord& node, const std::string& dir) {
  if (node.bundleName.empty()) return newBundleName(node.address);
  if (node.flags & kReuseBundle) return node.bundleName;
  // The last bundle was sent and emptied (or is one of today's leftovers):
  // it goes, and the packet starts the next number.
  platform::deleteFile(dir + node.bundleName);
  return nextBundleName(node.bundleName);
}

// Runs the archiver; true when it ran and ended with exit code 0.
bool archive(const NodeRecord& node, const std::string& dir) {
  return runArchiver(node, dir + node.bundleName, settings.TEMPPATH + node.packetName,
                     node.packetName);
}

// The packet goes out unarchived from ARCHIVEPATH; returns the path to
// attach. When the copy fails the packet is attached where it lies, so the
// attach never names a file that is not there. `copied` tells whether the
// packet in TEMPPATH is a copy that may go once the attach is written.
std::string placeLoosePacket(const NodeRecord& node, bool& copied) {
  const std::string source = settings.TEMPPATH + node.packetName;
  const std::string target = settings.ARCHIVEPATH + node.packetName;
  copied = false;
  if (settings.ARCHIVEPATH == settings.TEMPPATH) return target;
  const uint16_t status =
      runCommandInterpreter("/C COPY " + source + " " + target, settings.PROGRAMTIMEOUT);
  if (status != 0 || externalPrograms.startError != 0) {
    consoleLine("Error while trying to copy \"" + node.packetName +
                "\" from temporary directory!");
    const std::string comspec = platform::getEnvironment("COMSPEC");
    logAt(kLogRun, "Copying " + source + " to " + target + " failed: " +
                       (comspec.empty() ? std::string("COMSPEC is not set (point it at the "
                                                      "command front-end)")
                                        : programFailureText(comspec, status,
                                                             externalPrograms.startError)));
    return source;
  }
  copied = true;
  return target;
}

// Leaves a line in the log when `subject` does not fit the attach's field:
// a cut path would name some other file.
bool fitsSubject(const std::string& subject, const std::string& instead) {
  if (subject.size() <= kSubjectLength) return true;
  logLine("Path too long for a file attach: " + subject + ", " + instead);
  return false;
}

// Packs node.packetName. The packet leaves TEMPPATH only once an attach
// names what it went into: stopped before, the next run packs it again
// (into the same member name, so a bundle that already got it is not
// doubled).
void packNode(NodeRecord& node) {
  const std::string dir = outboundDirectory(node.address);
  ensureDirectory(dir);
  node.bundleName = chooseBundleName(node, dir);

  std::string subject = upperCased(dir + node.bundleName);
  const std::string bundle = dir + node.bundleName;
  const bool bundleWasThere = platform::fileExists(bundle);
  bool archived = false;
  if (node.flags & kAttachExists) {
    archived = archive(node, dir);
  } else if (fitsSubject(subject, "sending " + node.packetName + " unarchived")) {
    archived = archive(node, dir);
  }

  bool copied = archived;
  if (archived) {
    ++runSummary.bundlesWritten;
    logAt(kLogDetail, "Bundle " + subject + " written for " + fullAddress(node.address));
  } else {
    node.flags = static_cast<uint8_t>(node.flags & ~kAttachExists);
    node.bundleName.clear();
    // ARCHIVEPATH is never longer than the outbound directory below it, but
    // TEMPPATH may be.
    subject = upperCased(settings.ARCHIVEPATH + node.packetName);
    if (!fitsSubject(subject, node.packetName + " left in " + settings.TEMPPATH)) return;
    subject = upperCased(placeLoosePacket(node, copied));
    if (!fitsSubject(subject, node.packetName + " left in " + settings.TEMPPATH)) return;
  }

  if (!archived) {
    ++runSummary.packetsWritten;
    logAt(kLogDetail, "Packet " + subject + " sent unarchived to " + fullAddress(node.address));
  }
  if (!(node.flags & kAttachExists) &&
      writeAttachMessage(node, subject, archived && !bundleWasThere ? bundle : "") == 0) {
    return;
  }
  if (copied) platform::deleteFile(settings.TEMPPATH + node.packetName);
  // The node's next packet of this run joins the bundle just attached.
  if (archived) node.flags |= kReuseBundle | kAttachExists;
}

}  // namespace

void generateFileAttaches() {
  consoleLine("Generating outbound file attaches...");
  for (const auto& node : tables.nodes) {
    if (!(node->flags & kMailWritten)) continue;
    // Packets of interrupted runs first: they hold the older mail.
    const std::string own = node->packetName;
    for (const std::string& leftover : node->leftoverPackets) {
      node->packetName = leftover;
      packNode(*node);
    }
    node->packetName = own;
    if (node->flags & kPacketCreated) packNode(*node);
  }
}

void finishOutbound() {
  secureForwardedMail();
  closeAllPackets();
  if (flowOutboundOn()) {
    // The flow outbound takes up the packets earlier runs left on its own.
    keepPacketNumbers();
    finishFlowOutbound();
  } else {
    adoptLeftoverPackets();
    keepPacketNumbers();
    generateFileAttaches();
  }
}

}  // namespace vorlan
