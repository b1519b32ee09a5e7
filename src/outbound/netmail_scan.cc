#include "outbound/netmail_scan.h"

#include <string>

#include "common/current_message.h"
#include "common/log.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/message_attributes.h"
#include "formats/message_numbers.h"
#include "formats/stored_message.h"
#include "formats/text_fields.h"
#include "outbound/day_code.h"
#include "outbound/outbound_paths.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/module_state.h"
#include "platform/path.h"

namespace vorlan {
namespace {

constexpr size_t kScanBytes = kStoredHeaderSize + 5;

bool isNameChar(char c) {
  return c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}


// Cuts the sent bundle to length 0: the mailer has it, and an empty bundle
// tells the directory pass that its number is used up.
void truncateSentFile(const std::string& subject) {
  platform::File f;
  if (int e = f.open(subject, platform::OpenMode::kCreate)) platform::ioStop(e, "creating " + subject);
  if (int e = f.close()) platform::ioStop(e, "closing " + subject);
}

void scanMessage(uint16_t number) {
  const std::string path = settings.MAILPATH + std::to_string(number) + ".MSG";
  platform::File f;
  // A message that is there but cannot be read may be the attach of a
  // bundle still waiting: passed over, that bundle would be emptied as sent.
  if (int e = f.open(path, platform::OpenMode::kRead)) {
    if (e == platform::kFileNotFound || e == platform::kPathNotFound) return;
    platform::ioStop(e, "opening " + path);
  }
  platform::consoleWrite("\r" + path);
  unsigned char bytes[kScanBytes] = {};
  size_t got = 0;
  int readError = f.read(bytes, sizeof bytes, &got);
  f.close();
  if (readError != 0) platform::ioStop(readError, "reading " + path);
  if (got < kScanBytes) return;

  const StoredMessageHeader h = decodeStoredHeader(bytes);
  if (!(h.attribute & kMsgLocal) || upperCased(h.fromUserName) != "ARCMAIL" ||
      !(h.attribute & kMsgFileAttached) ||
      !isOwnAddress(h.origZone, h.origNet, h.origNode, h.origPoint)) {
    return;
  }
  const std::string subject = upperCased(h.subject);
  const NetAddress d = attachDestination(h);
  platform::consoleWrite(" to ");
  writeAddress(d);

  if (h.attribute & kMsgSent) {
    if (!isOwnAttachPath(subject, d)) {
      // An inbound netmail can carry any attributes and any subject; a path
      // outside this system's outbound files is never cut.
      platform::consoleLineEnd();
      logLine("Sent attach " + path + " names " + subject + ", not a VORLAN bundle: left alone");
      return;
    }
    platform::deleteFile(path);
    truncateSentFile(subject);
    platform::consoleWrite(" (" + subject + " truncated)");
    platform::consoleLineEnd();
    return;
  }

  std::string directory, name;
  splitAttachSubject(subject, directory, name);
  const bool fromHere = directory == upperCased(outboundDirectory(d));
  if (name.find(".PKT") != std::string::npos) {
    platform::consoleWrite(" (" + name + ")");
    netmailScan.attachedPackets.insert(name);
  } else if (NodeRecord* node = findNode(d)) {
    // Only a name of this node's bundles is taken over: 7.4 deletes and
    // reuses it in the outbound directory.
    const bool bundle = isBundleNameOf(name, d);
    if (bundle) node->bundleName = name;
    if (bundle && fromHere) {
      node->flags |= kReuseBundle | kAttachExists;
    } else {
      platform::consoleWrite(" (not from VORLAN)");
    }
  }
  platform::consoleLineEnd();
}

// Empties the node's old bundles, removes other weekdays' ones and keeps
// only the newest of today's, whose name the packing then advances.
void clearOldBundles(NodeRecord& node) {
  const std::string dir = outboundDirectory(node.address);
  const std::string pattern = dir + bundlePrefix(node.address) + ".*";
  bool kept = false;
  // The names come in byte order, so a single pass over them handles each
  // file once, as a search restarted after every file would; a file that
  // cannot be opened is passed over instead of being found again forever.
  for (const std::string& name : platform::findNormalFiles(pattern)) {
    if (!isBundleNameOf(name, node.address)) continue;
    const std::string path = dir + name;
    platform::File f;
    if (int e = f.open(path, platform::OpenMode::kReadWrite)) {
      logLine("Can't open old archive " + path + " (error " + std::to_string(e) +
              "), left as it is");
      continue;
    }
    int64_t size = 0;
    if (int e = f.size(&size)) platform::ioStop(e, "reading " + path);
    if (size != 0) {
      platform::consoleWrite("Truncating old archive " + dir + name);
      platform::consoleLineEnd();
      if (int e = f.truncate(0)) platform::ioStop(e, "truncating " + path);
    }
    if (int e = f.close()) platform::ioStop(e, "closing " + path);

    if (!platform::sameNameIgnoringCase(name.substr(9, 2), dayCode)) {
      platform::deleteFile(path);
      continue;
    }
    if (kept && name > node.bundleName) {
      platform::deleteFile(dir + node.bundleName);
      kept = false;
      node.bundleName.clear();
    }
    if (kept) {
      platform::deleteFile(path);
    } else {
      node.bundleName = name;
      kept = true;
    }
  }
}

}  // namespace

NetmailScanState netmailScan;

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "netmail scan", [] { netmailScan = NetmailScanState(); });
}  // namespace

bool isLoosePacketName(std::string_view name) {
  if (name.size() != 12 || !platform::sameNameIgnoringCase(name.substr(8), ".PKT")) return false;
  for (size_t i = 0; i < 8; ++i) {
    if (!isHex(name[i])) return false;
  }
  return true;
}

NetAddress attachDestination(const StoredMessageHeader& h) {
  NetAddress d;
  d.zone = h.destZone;
  d.net = h.destNet;
  d.node = h.destNode;
  d.point = h.destPoint;
  d.domain = domainOfZone(d.zone);
  return d;
}

void splitAttachSubject(std::string_view subject, std::string& directory, std::string& name) {
  size_t start = subject.size();
  while (start > 0 && isNameChar(subject[start - 1])) --start;
  directory = std::string(subject.substr(0, start));
  name = std::string(subject.substr(start));
}

bool isOwnBundlePath(std::string_view subject, const NetAddress& destination) {
  std::string directory, name;
  splitAttachSubject(subject, directory, name);
  return directory == upperCased(outboundDirectory(destination)) && isBundleNameOf(name, destination);
}

bool isOwnAttachPath(std::string_view subject, const NetAddress& destination) {
  std::string directory, name;
  splitAttachSubject(subject, directory, name);
  if (directory == upperCased(outboundDirectory(destination))) {
    return isOwnBundlePath(subject, destination);
  }
  return (directory == upperCased(settings.ARCHIVEPATH) ||
          directory == upperCased(settings.TEMPPATH)) &&
         isLoosePacketName(name);
}

void scanOutboundAttaches() {
  netmailScan = NetmailScanState{};
  platform::consoleLineEnd();
  platform::consoleWrite("Scanning netmail directory for outbound file attaches...");
  platform::consoleLineEnd();
  highestMessageNumber(settings.MAILPATH, netmailNumber);
  for (uint32_t i = 1; i <= netmailNumber; ++i) scanMessage(static_cast<uint16_t>(i));
  platform::consoleLineEnd();
  for (const auto& node : tables.nodes) {
    if (!(node->flags & kAttachExists)) clearOldBundles(*node);
  }
}

}  // namespace vorlan
