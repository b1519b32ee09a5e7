/*
 * Works out which message subjects each downlink would receive and compares them with what it
 * should get. mailForDownlinks first follows the unsent ARCMAIL attaches in the netmail directory
 * to their packets or bundles, then adds the packets in the temporary directory that no attach has
 * named. Both passes end in readPacket, which files subjects under the packet's destination.
 * judgeDelivery turns that collection into lost and doubled subjects, and describeDelivery into
 * text for a failure message.
 */
#include "support/downlink_mail.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>

#include "support/archive_fixtures.h"
#include "support/test_support.h"

namespace vorlan::test {
namespace {

constexpr size_t kPacketHeader = 58;
// Length of the fixed header of a .MSG file. Shorter files are skipped, which keeps the field
// reads up to byte 187 in bounds.
constexpr size_t kStoredHeader = 190;
constexpr uint16_t kAttrFileAttached = 0x0010;
constexpr uint16_t kAttrSent = 0x0008;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool endsWithNoCase(const std::string& name, const std::string& end) {
  return name.size() >= end.size() && upper(name.substr(name.size() - end.size())) == upper(end);
}

// A path of the system's own spelling ("OUT/FIDONET.002/0000FFFF.MO0",
// either slash) found under root whatever the case of its parts; empty when
// some part is not there.
std::string resolve(const std::string& root, const std::string& dosPath) {
  std::string at = root;
  size_t start = 0;
  while (start <= dosPath.size()) {
    size_t end = dosPath.find_first_of("/\\", start);
    if (end == std::string::npos) end = dosPath.size();
    const std::string part = dosPath.substr(start, end - start);
    start = end + 1;
    // Leading, doubled and trailing slashes give empty parts, which are skipped. An empty path
    // therefore resolves to root itself, so callers that want a file must check for one.
    if (part.empty() || part == ".") continue;
    if (!std::filesystem::is_directory(at)) return "";
    std::string found;
    for (const std::string& name : listDir(at)) {
      // When names differ only in case, the one listed last is taken.
      if (upper(name) == upper(part)) found = name;
    }
    if (found.empty()) return "";
    at += "/" + found;
  }
  return at;
}

// Cuts a fixed-width field at its first NUL; a field without one is returned at full width. The
// position at must not be past the end of data, or substr throws.
std::string cString(const std::string& data, size_t at, size_t width) {
  std::string s = data.substr(at, width);
  return s.substr(0, s.find('\0'));
}

// The subjects of the whole messages of one packet, under its destination;
// a message cut off before the NUL of its text is not counted (the next run
// cuts it off the packet).
void readPacket(const std::string& data, DownlinkSubjects& out) {
  if (data.size() < kPacketHeader) return;
  // Destination net and node, without the zone: net 2 and node 3 become "2/3", the key that
  // expected must use as well.
  const std::string downlink = std::to_string(get16(data, 22)) + "/" + std::to_string(get16(data, 2));
  size_t at = kPacketHeader;
  // A message starts with the word 2. The zero word that closes a packet, or anything else, ends
  // the loop.
  while (at + 14 <= data.size() && get16(data, at) == 2) {
    size_t p = at + 14 + 20;  // the six words, then the 20-byte date
    std::string strings[4];   // to, from, subject, text
    bool whole = true;
    for (std::string& s : strings) {
      // In a packet cut off inside the fixed fields, p may already lie beyond the data; that
      // counts as an unfinished message.
      const size_t nul = p <= data.size() ? data.find('\0', p) : std::string::npos;
      if (nul == std::string::npos) {
        whole = false;
        break;
      }
      s = data.substr(p, nul - p);
      p = nul + 1;
    }
    if (!whole) return;
    // A multiset keeps repeated subjects, without which doubled mail could not be seen.
    out[downlink].insert(strings[2]);
    at = p;
  }
}

// Unpacks a bundle with the real archiver that reads it into `into`.
void unpack(const std::string& bundle, const std::string& into) {
  const std::string head = readFile(bundle).substr(0, 4);
  // The archiver runs in another directory, where a relative path would not find the bundle.
  const std::string abs = std::filesystem::absolute(bundle).string();
  // The format is told by the first bytes, not by the file name. A file that matches none of the
  // branches is not unpacked and so contributes no subjects.
  if (head.compare(0, 2, "PK") == 0) {
    runProgram(findHostTool("unzip"), {"-o", "-j", "-qq", abs, "-d", into}, into);
  } else if (!head.empty() && head[0] == '\x1A') {
    runProgram(findHostTool("arc"), {"x", abs}, into);
  } else if (head.size() >= 2 && head[0] == '\x60' && head[1] == '\xEA') {
    runProgram(findHostTool("arj"), {"e", "-y", abs, into + "/"}, into);
  } else if (head.size() >= 4 && head.substr(2, 2) == "-l") {
    runProgram(findHostTool("lhasa"), {"xf", abs}, into);
  }
}

void readAttached(const std::string& path, DownlinkSubjects& out) {
  if (endsWithNoCase(path, ".PKT")) {
    readPacket(readFile(path), out);
    return;
  }
  TempDir into;
  unpack(path, into.path());
  // Unpacked files are read whatever their names; readPacket ignores those shorter than a packet
  // header.
  for (const auto& e : std::filesystem::recursive_directory_iterator(into.path())) {
    if (e.is_regular_file()) readPacket(readFile(e.path().string()), out);
  }
}

}  // namespace

DownlinkSubjects mailForDownlinks(const DownlinkMailPlaces& places) {
  DownlinkSubjects out;
  std::set<std::string> attached;
  const std::string mail = resolve(places.root, places.mail);
  if (!mail.empty()) {
    for (const std::string& name : listDir(mail)) {
      if (!endsWithNoCase(name, ".MSG")) continue;
      const std::string msg = readFile(mail + "/" + name);
      if (msg.size() < kStoredHeader || upper(cString(msg, 0, 36)) != "ARCMAIL") continue;
      const uint16_t attribute = get16(msg, 186);
      // Counts a message only if it has a file attached and is not yet marked sent.
      if (!(attribute & kAttrFileAttached) || (attribute & kAttrSent)) continue;
      // In a file attach the subject field, 72 bytes from offset 72, holds the path of the file.
      const std::string path = resolve(places.root, cString(msg, 72, 72));
      // Two attaches naming one file send it twice.
      if (!path.empty() && std::filesystem::is_regular_file(path)) {
        readAttached(path, out);
        // Remembered in canonical form, so that the pass over the temporary directory recognises a
        // packet that was already read here, however its path was spelled.
        attached.insert(std::filesystem::weakly_canonical(path).string());
      }
    }
  }
  const std::string temp = places.tempSent ? resolve(places.root, places.temp) : "";
  if (!temp.empty()) {
    for (const std::string& name : listDir(temp)) {
      const std::string path = temp + "/" + name;
      if (!endsWithNoCase(name, ".PKT") || !std::filesystem::is_regular_file(path)) continue;
      if (attached.count(std::filesystem::weakly_canonical(path).string()) != 0) continue;
      readPacket(readFile(path), out);
    }
  }
  return out;
}

std::map<std::string, DeliveryFigures> judgeDelivery(
    const DownlinkSubjects& received, const std::map<std::string, std::vector<std::string>>& expected) {
  std::map<std::string, DeliveryFigures> figures;
  for (const auto& [downlink, subjects] : expected) {
    DeliveryFigures& f = figures[downlink];
    // The expected list drives the comparison: downlinks or subjects that are received but not
    // listed there are not reported. A downlink without faults still gets an entry with empty
    // lists.
    const auto got = received.find(downlink);
    for (const std::string& s : subjects) {
      const size_t n = got == received.end() ? 0 : got->second.count(s);
      if (n == 0) f.lost.push_back(s);
      // Three copies give two entries in doubled. Counting up from 1 also avoids subtracting from
      // an unsigned n of zero.
      for (size_t i = 1; i < n; ++i) f.doubled.push_back(s);
    }
  }
  return figures;
}

std::string describeDelivery(const std::map<std::string, DeliveryFigures>& figures) {
  std::string text;
  for (const auto& [downlink, f] : figures) {
    if (f.lost.empty() && f.doubled.empty()) continue;
    text += (text.empty() ? "" : "; ") + downlink + ":";
    if (!f.lost.empty()) {
      text += " lost";
      for (const std::string& s : f.lost) text += " \"" + s + "\"";
    }
    if (!f.doubled.empty()) {
      text += " doubled";
      for (const std::string& s : f.doubled) text += " \"" + s + "\"";
    }
  }
  return text;
}

}  // namespace vorlan::test
