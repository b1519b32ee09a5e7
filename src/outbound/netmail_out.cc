/*
 * Turns the numbered .MSG files in MAILPATH that wait to leave into packed messages.
 * collectOutgoingNetmail walks the numbers in ascending order, and prepare takes each file through
 * reading, filtering, addressing, routing and packing, dropping it at the first step that fails.
 * Nothing on disk changes there. A message goes on being collected until markNetmailSent deletes
 * its file or sets its sent bit, so the two have to be used as a pair.
 */
#include "outbound/netmail_out.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/current_message.h"
#include "common/log.h"
#include "config/address_parser.h"
#include "config/flow_keywords.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/header_fields.h"
#include "formats/message_attributes.h"
#include "formats/message_numbers.h"
#include "formats/packed_message.h"
#include "formats/packet_header.h"
#include "formats/stored_message.h"
#include "formats/text_fields.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"

namespace vorlan {
namespace {

// What travels in a packed message: private, crash, file attached and the
// request and receipt bits. Sent, local, kill/sent, hold and the rest belong
// to the stored copy.
constexpr uint16_t kPacketAttributes = 0xF813;

// The value of a kludge line ("\1INTL ..."), or empty when the text has none.
bool kludge(const std::string& text, const std::string& name, std::string& value) {
  const std::string key = "\001" + name + " ";
  size_t at = text.find(key);
  if (at == std::string::npos) return false;
  // The key has to start a line; the same characters further along a line are not a kludge.
  if (at != 0 && text[at - 1] != '\r' && text[at - 1] != '\n') return false;
  const size_t start = at + key.size();
  size_t end = text.find('\r', start);
  if (end == std::string::npos) end = text.size();
  value = text.substr(start, end - start);
  return true;
}

// Compares whole words: in "DIR KFS" the first pass sees DIR and the second, from position 4, sees
// KFS. A doubled blank gives an empty word, which matches no flag.
bool hasFlag(const std::string& text, const std::string& flag) {
  std::string flags;
  if (!kludge(text, "FLAGS", flags)) return false;
  size_t at = 0;
  while (at < flags.size()) {
    size_t end = flags.find(' ', at);
    if (end == std::string::npos) end = flags.size();
    if (flags.compare(at, end - at, flag) == 0) return true;
    at = end + 1;
  }
  return false;
}

uint16_t number16(const std::string& text) {
  bool valid = false;
  const int32_t n = parseNumber(text, &valid);
  // Text that is not a number counts as 0, which is the same as no point. Larger numbers keep
  // their low 16 bits.
  return valid ? static_cast<uint16_t>(n & 0xFFFF) : 0;
}

// Destination and origin from the header, corrected by INTL, FMPT and TOPT.
void addressesOf(const StoredMessageHeader& h, const std::string& text, NetAddress& dest,
                 NetAddress& orig) {
  dest.zone = h.destZone;
  dest.net = h.destNet;
  dest.node = h.destNode;
  dest.point = h.destPoint;
  orig.zone = h.origZone;
  orig.net = h.origNet;
  orig.node = h.origNode;
  orig.point = h.origPoint;
  std::string value;
  if (kludge(text, "INTL", value)) {
    const size_t blank = value.find(' ');
    // INTL names the destination first and the origin after the blank. Parts it leaves out fall
    // back on the header's values. Its points are not taken over, as those come from TOPT and FMPT
    // below.
    NetAddress d = parseAddress(value.substr(0, blank), dest);
    dest.zone = d.zone;
    dest.net = d.net;
    dest.node = d.node;
    if (blank != std::string::npos) {
      NetAddress o = parseAddress(value.substr(blank + 1), orig);
      orig.zone = o.zone;
      orig.net = o.net;
      orig.node = o.node;
    }
  }
  if (kludge(text, "TOPT", value)) dest.point = number16(value);
  if (kludge(text, "FMPT", value)) orig.point = number16(value);
  // The destination's zone is settled first, because an origin without a zone takes that of the
  // AKA matching the destination.
  if (dest.zone == 0 && !tables.akas.empty()) dest.zone = tables.akas.front()->address.zone;
  dest.domain = domainOfZone(dest.zone);
  if (orig.zone == 0) orig.zone = matchAka(dest).zone;
  orig.domain = domainOfZone(orig.zone);
}

std::string viaLine(const NetAddress& own) {
  const platform::DosDateTime t = platform::localNow();
  char stamp[32];
  // For 15 June 1993 at 14:30:22 this gives 19930615.143022.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d.%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return "\001Via " + formatAddress(own, true, true, false) + " @" + stamp + " VORLAN " +
         kVersion + "\r";
}

// The text as it travels: INTL, FMPT and TOPT put in front when missing (the
// packed header has neither zone nor point), a Via line at the end.
std::string travellingText(std::string text, const NetAddress& dest, const NetAddress& orig) {
  std::string value, front;
  // Each kludge is added only if the text lacks it, so one already there is neither doubled nor
  // changed. INTL is written without points; FMPT and TOPT carry them when they are not 0.
  if (!kludge(text, "INTL", value)) {
    front += "\001INTL " + formatAddress(dest, true, false, false) + " " +
             formatAddress(orig, true, false, false) + "\r";
  }
  if (orig.point != 0 && !kludge(text, "FMPT", value)) {
    front += "\001FMPT " + std::to_string(orig.point) + "\r";
  }
  if (dest.point != 0 && !kludge(text, "TOPT", value)) {
    front += "\001TOPT " + std::to_string(dest.point) + "\r";
  }
  // Closes an unfinished last line, since the Via line would otherwise run on from it and no
  // longer start a line.
  if (!text.empty() && text.back() != '\r') text += '\r';
  return front + text + viaLine(matchAka(dest));
}

void putString(std::string& out, const std::string& s, size_t limit) {
  // The limit counts the bytes before the NUL, so a field takes up to limit + 1 bytes.
  out += s.substr(0, limit);
  out.push_back('\0');
}

std::string absoluteHostPath(const std::string& dosName, int* error) {
  platform::ResolvedPath r = platform::resolvePath(dosName);
  *error = r.error;
  if (r.error != 0) return {};
  if (!r.path.empty() && r.path[0] == '/') return r.path;
  // A relative path is completed with the current directory, because the program that reads the
  // flow file may run from another one. A current directory of "/" is left out to avoid a double
  // slash.
  const std::string cwd = platform::currentDirectory();
  return (cwd == "/" ? "" : cwd) + "/" + r.path;
}

// The files a file attach names (its subject, blank-separated), as flow-file
// lines, and the bare names that the travelling subject keeps. False, with a
// log line, when one of them is not there.
bool attachedFiles(const std::string& msgPath, const std::string& subject, const std::string& text,
                   std::vector<std::string>& lines, std::string& names) {
  // KFS wins over TFS when both are set. In a flow file, '^' asks the mailer to delete the file
  // after sending and '#' to truncate it.
  const char marker = hasFlag(text, "KFS") ? '^' : hasFlag(text, "TFS") ? '#' : '\0';
  size_t at = 0;
  while (at < subject.size()) {
    size_t end = subject.find(' ', at);
    if (end == std::string::npos) end = subject.size();
    const std::string file = subject.substr(at, end - at);
    at = end + 1;
    if (file.empty()) continue;
    int error = 0;
    const std::string host = absoluteHostPath(file, &error);
    // One missing file holds back the whole attach. lines and names may be partly filled by then,
    // so the caller must drop them on false.
    if (error != 0 || !platform::isReadableFile(host)) {
      logLine("File attach " + msgPath + " names " + file + ", which is not there: left in " +
              "MAILPATH");
      return false;
    }
    lines.push_back(marker == '\0' ? host : std::string(1, marker) + host);
    std::string dir, name;
    platform::splitPath(host, dir, name);
    if (!names.empty()) names += " ";
    names += name;
  }
  // A subject without any file name also gives false, but without a log line.
  return !lines.empty();
}

std::vector<uint16_t> messageNumbers() {
  std::vector<uint16_t> numbers;
  for (const std::string& name : platform::findNormalFiles(settings.MAILPATH + "*.MSG")) {
    const size_t dot = name.find('.');
    // At most five digits may stand before the dot, which keeps the number well inside a long. A
    // name without a dot is skipped here too, since npos is greater than 5.
    if (dot == 0 || dot > 5) continue;
    bool digits = true;
    for (size_t i = 0; i < dot; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
    const long n = digits ? std::strtol(name.substr(0, dot).c_str(), nullptr, 10) : 0;
    if (n >= 1 && n <= kHighestStoredMessageNumber) numbers.push_back(static_cast<uint16_t>(n));
  }
  std::sort(numbers.begin(), numbers.end());
  // 12.MSG and 0012.MSG both give 12, and a number must be tried only once. unique finds only
  // neighbours, so the sort has to come first.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// The order decides between conflicting marks: crash goes before DIR, and DIR before hold.
Flavour messageFlavour(uint16_t attribute, const std::string& text) {
  if (attribute & kMsgCrash) return Flavour::kCrash;
  if (hasFlag(text, "DIR")) return Flavour::kDirect;
  if (attribute & kMsgHold) return Flavour::kHold;
  return Flavour::kNormal;
}

bool prepare(uint16_t number, OutgoingNetmail& m) {
  m.path = settings.MAILPATH + std::to_string(number) + ".MSG";
  std::string data;
  if (platform::readWholeFile(m.path, &data) != 0 || data.size() < kStoredHeaderSize) return false;
  const StoredMessageHeader h =
      decodeStoredHeader(reinterpret_cast<const unsigned char*>(data.data()));
  // Only mail written here and not yet sent qualifies; a message that arrived from elsewhere lacks
  // the local bit.
  if (!(h.attribute & kMsgLocal) || (h.attribute & kMsgSent)) return false;
  std::string text = data.substr(kStoredHeaderSize);
  // The text ends at its first NUL, or at the end of the file when there is none.
  text = text.substr(0, text.find('\0'));
  NetAddress orig;
  addressesOf(h, text, m.destination, orig);
  // Our own bundle attaches of the other flavour, and mail to ourselves.
  if ((h.attribute & kMsgFileAttached) && upperCased(h.fromUserName) == "ARCMAIL") return false;
  if (isOwnAddress(m.destination.zone, m.destination.net, m.destination.node,
                   m.destination.point)) {
    return false;
  }

  std::string subject = h.subject;
  if (h.attribute & kMsgFileAttached) {
    // attachedFiles appends bare names to subject, so it starts empty. The full paths are read
    // from h.subject and go to the flow lines, not into the packet.
    subject.clear();
    // Files go straight to their addressee, never through a route.
    if (!attachedFiles(m.path, h.subject, text, m.flowLines, subject)) return false;
    m.via = m.destination;
  } else if (!routeFor(m.destination, m.via)) {
    logLine("No route for netmail " + m.path + " to " + fullAddress(m.destination) +
            ": left in MAILPATH");
    return false;
  }
  m.flavour = messageFlavour(h.attribute, text);
  m.killSent = (h.attribute & kMsgKillSent) != 0;

  PackedMessageHeader p;
  p.origNode = orig.node;
  p.destNode = m.destination.node;
  p.origNet = orig.net;
  p.destNet = m.destination.net;
  // Bits that concern only the stored copy are masked out, after flavour and killSent have been
  // read from the full attribute.
  p.attribute = static_cast<uint16_t>(h.attribute & kPacketAttributes);
  unsigned char header[kPackedHeaderSize];
  encodePackedHeader(p, header);
  m.packed.assign(reinterpret_cast<const char*>(header), sizeof header);
  putString(m.packed, h.dateTime, kDateTextLength);
  putString(m.packed, h.toUserName, kUserNameLength);
  putString(m.packed, h.fromUserName, kUserNameLength);
  putString(m.packed, subject, kSubjectLength);
  m.packed += travellingText(text, m.destination, orig);
  m.packed.push_back('\0');
  return true;
}

}  // namespace

// Tries a known node first, then the ROUTE rules in their order, where the first match wins, and
// last a point's boss: 2:250/10.5 goes to 2:250/10 if that is a known node. When nothing fits, via
// is left as it was.
bool routeFor(const NetAddress& destination, NetAddress& via) {
  if (findNode(destination) != nullptr) {
    via = destination;
    return true;
  }
  for (const RouteRule& r : settings.ROUTE) {
    if (patternMatches(r.pattern, destination)) {
      via = r.via;
      // The domain follows from the zone of the rule's target, so the rule's own domain is not
      // used.
      via.domain = domainOfZone(via.zone);
      return true;
    }
  }
  if (destination.point != 0) {
    NetAddress boss = destination;
    boss.point = 0;
    if (findNode(boss) != nullptr) {
      via = boss;
      return true;
    }
  }
  return false;
}

std::vector<OutgoingNetmail> collectOutgoingNetmail() {
  std::vector<OutgoingNetmail> out;
  for (uint16_t n : messageNumbers()) {
    OutgoingNetmail m;
    if (prepare(n, m)) out.push_back(std::move(m));
  }
  return out;
}

// Returns 0 or the error code. A message marked kill/sent is deleted and needs no sent bit.
int markNetmailSent(const OutgoingNetmail& m) {
  if (m.killSent) return platform::deleteFile(m.path);
  platform::File f;
  if (int e = f.open(m.path, platform::OpenMode::kReadWrite)) return e;
  unsigned char attr[2];
  int e = f.seek(186);
  if (e == 0) e = f.readExact(attr, 2);
  if (e == 0) {
    // The attribute word is stored low byte first and kMsgSent lies in the low byte. The other
    // bits are kept as they were read.
    attr[0] = static_cast<unsigned char>(attr[0] | kMsgSent);
    // Reading moved the position on by two bytes, so it is set back before the write.
    e = f.seek(186);
  }
  if (e == 0) e = f.write(attr, 2);
  const int c = f.close();
  // The file is closed in either case, and an earlier error takes precedence over one from
  // closing.
  return e != 0 ? e : c;
}

}  // namespace vorlan
