#include "inbound/inbound_sweep.h"

#include <cstdint>
#include <string>

#include "common/current_message.h"
#include "common/log.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/message_attributes.h"
#include "formats/message_numbers.h"
#include "formats/text_fields.h"
#include "inbound/archive_unpacking.h"
#include "inbound/bundle_scratch.h"
#include "inbound/echomail_tossing.h"
#include "inbound/message_files.h"
#include "inbound/packet_reader.h"
#include "outbound/forwarded_mail.h"
#include "outbound/netmail_scan.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/path.h"

namespace vorlan {
namespace {

constexpr size_t kExaminedBytes = kStoredHeaderSize + 5;
// The header and as much of the text as the tossed mark needs.
constexpr size_t kReadBytes = kStoredHeaderSize + (kTossedMark.size() > 5 ? kTossedMark.size() : 5);

const char* const kBundlePatterns[] = {"*.MO?", "*.TU?", "*.WE?", "*.TH?", "*.FR?", "*.SA?", "*.SU?"};

void heading(const char* text) {
  platform::consoleLineEnd();
  platform::consoleWrite(text);
  platform::consoleLineEnd();
}

// The subject names the bundle by its last run of letters, digits and dots;
// a name of dots only would be the inbound directory or the one above it.
bool isPlainFileName(const std::string& name) {
  return name.find_first_not_of('.') != std::string::npos;
}

// The files this system keeps in its directories; no announcement may have
// one unpacked or set aside.
bool isOwnFileName(const std::string& name) {
  std::string directory, control;
  platform::splitPath(options.controlFileGiven ? options.controlFileOption : "VORLAN.CTL", directory, control);
  std::string areas;
  platform::splitPath(settings.areasFileName, directory, areas);
  for (const std::string& own : {control, areas, std::string("VORLAN.LOG"), std::string("VORLAN.DUP"),
                                 std::string("MSGINFO.BBS"), std::string("MSGIDX.BBS"), std::string("MSGTOIDX.BBS"),
                                 std::string("MSGHDR.BBS"), std::string("MSGTXT.BBS"), std::string("ECHOMAIL.BBS")}) {
    if (platform::sameNameIgnoringCase(own, name)) return true;
  }
  return false;
}

// An inbound bundle announced by the mailer: unpacked from FILESPATH, and the
// announcement goes once the bundle was there. Only the name is used, so nothing outside FILESPATH is
// ever opened, moved or deleted on a subject's word.
void tossAttachedBundle(const std::string& path, const StoredMessageHeader& h) {
  std::string directory, name;
  splitAttachSubject(upperCased(h.subject), directory, name);
  platform::consoleLineEnd();
  if (!isPlainFileName(name)) {
    logLine("ARCmail attach " + path + " names no bundle (" + h.subject + "), left alone");
    return;
  }
  // An announcement of a file that is not there delivered nothing; it may
  // well be a netmail from outside dressed up as one, so it stays for the
  // sysop to read.
  const bool delivered = platform::fileExists(settings.FILESPATH + name);
  // One that is not there is only logged below; nothing is moved for it.
  if (delivered && (isOwnFileName(name) || !shapedLikeMail(settings.FILESPATH, name))) {
    logLine("ARCmail attach " + path + " names " + name + ", not a bundle or packet: left alone");
    return;
  }
  TossArc(settings.FILESPATH, name);
  if (delivered) platform::deleteFile(path);
}

// The mailer sent this system's bundle: it stays as an empty file so that its
// name counts as used. A message from outside can say anything, so only a
// path that is one of this system's bundles is ever cut.
void truncateSentBundle(const std::string& path, const StoredMessageHeader& h) {
  const std::string bundle = h.subject;
  if (!isOwnBundlePath(upperCased(bundle), attachDestination(h))) {
    platform::consoleLineEnd();
    logLine("Sent attach " + path + " names " + bundle + ", not a VORLAN bundle: left alone");
    return;
  }
  if (int e = platform::deleteFile(path)) platform::ioStop(e, "deleting " + path);
  platform::File f;
  const int e = f.open(bundle, platform::OpenMode::kCreate);
  if (e == platform::kPathNotFound) {
    // The outbound directory is gone: there is nothing left to cut.
    platform::consoleLineEnd();
    logLine("Sent bundle " + bundle + " has no outbound directory, nothing truncated");
    return;
  }
  if (e != 0) platform::ioStop(e, "creating " + bundle);
  if (int c = f.close()) platform::ioStop(c, "closing " + bundle);
  platform::consoleWrite(" (" + bundle + " truncated)");
  platform::consoleLineEnd();
}

void examineStoredMessage(uint16_t number) {
  const std::string name = std::to_string(number) + ".MSG";
  const std::string path = settings.MAILPATH + name;
  platform::File f;
  if (f.open(path, platform::OpenMode::kRead) != 0) return;
  platform::consoleWrite("\r" + name);
  unsigned char bytes[kReadBytes] = {};
  size_t got = 0;
  if (int e = f.read(bytes, sizeof bytes, &got)) platform::ioStop(e, "reading " + path);
  if (int e = f.close()) platform::ioStop(e, "closing " + path);
  if (got < kExaminedBytes) return;

  const StoredMessageHeader h = decodeStoredHeader(bytes);
  if (h.attribute & kMsgLocal) return;
  const std::string_view text(reinterpret_cast<const char*>(bytes) + kStoredHeaderSize, got - kStoredHeaderSize);
  // Echomail and netmail that came in a packet are never the mailer's word.
  const bool fromPacket = text.substr(0, 5) == "AREA:" || text.substr(0, kTossedMark.size()) == kTossedMark;
  const bool arcmailAttach = !fromPacket && readsAsAnnouncement(h);
  if (arcmailAttach && isOwnAddress(h.destZone, h.destNet, h.destNode, h.destPoint)) {
    tossAttachedBundle(path, h);
  } else if (arcmailAttach && (h.attribute & kMsgSent) &&
             isOwnAddress(h.origZone, h.origNet, h.origNode, h.origPoint)) {
    truncateSentBundle(path, h);
  } else if (text.substr(0, 5) == "AREA:") {
    retossMessageFile(settings.MAILPATH, name);
  }
}

}  // namespace

void tossInbound() {
  clearStaleScratch();
  heading("Tossing loose packets...");
  tossPackets("", "*.PKT");
  tossPackets(settings.FILESPATH, "*.PKT");

  heading("Scanning netmail directory...");
  highestMessageNumber(settings.MAILPATH, netmailNumber);
  // Messages stored during the scan get higher numbers and are not visited.
  const uint16_t last = netmailNumber;
  for (uint32_t n = 1; n <= last; ++n) examineStoredMessage(static_cast<uint16_t>(n));
  secureForwardedMail();

  heading("Tossing loose archives...");
  for (const char* pattern : kBundlePatterns) tossArchives(settings.FILESPATH, pattern);
  platform::consoleLineEnd();
}

}  // namespace vorlan
