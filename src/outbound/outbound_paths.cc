/*
 * Builds the names of the directory and the bundle files that hold mail for a node, and recognises
 * such names again. The directory depends on the node's domain and zone, the file name on the
 * distance between its address and the one matchAka picks, plus the day, so the configuration and
 * dayCode must be set first. Making and checking names share bundlePrefix, which keeps the two in
 * step.
 */
#include "outbound/outbound_paths.h"

#include <cstdint>

#include "config/settings.h"
#include "config/tables.h"
#include "outbound/day_code.h"
#include "platform/file.h"
#include "platform/path.h"

namespace vorlan {
namespace {

std::string hex4(uint16_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[static_cast<size_t>(i)] = digits[value & 0xF];
    value = static_cast<uint16_t>(value >> 4);
  }
  return s;
}

bool isHexDigitIgnoringCase(char c, char expected) {
  return c == expected || (c >= 'A' && c <= 'F' && c + 32 == expected);
}

}  // namespace

std::string outboundDirectory(const NetAddress& address) {
  std::string domain = address.domain.empty() ? domainOfZone(address.zone) : address.domain;
  std::string zone = "000" + std::to_string(address.zone);
  // A DOS prefix gets a DOS separator; a prefix written with "/" (a Linux
  // system) keeps "/", so the attach subject names a path a Linux mailer can open.
  const std::string& root = settings.ARCHIVEPATH;
  bool slashes = root.find('/') != std::string::npos && root.find('\\') == std::string::npos;
  return root + domain + "." + zone.substr(zone.size() - 3) + (slashes ? "/" : "\\");
}

// The differences wrap in 16 bits: from 1:100/1 to 1:100/2 the nets give 0000 and the nodes, 1 -
// 2, give ffff, so the prefix is 0000ffff.
std::string bundlePrefix(const NetAddress& node) {
  NetAddress d = node;
  NetAddress a = matchAka(node);
  pointToPointNet(d);
  pointToPointNet(a);
  return hex4(static_cast<uint16_t>(a.net - d.net)) + hex4(static_cast<uint16_t>(a.node - d.node));
}

std::string newBundleName(const NetAddress& node) {
  return bundlePrefix(node) + "." + dayCode + "0";
}

std::string nextBundleName(std::string name) {
  if (name.empty()) return name;
  char& last = name.back();
  last = static_cast<char>(last + 1);
  // Nine steps to the character after it and wraps to 0, so the tenth advance returns to the first
  // name.
  if (last > '9' || last < '0') last = '0';
  return name;
}

bool isBundleNameOf(std::string_view name, const NetAddress& node) {
  // The length is checked first, so the fixed positions read below exist.
  if (name.size() != 12 || name[8] != '.') return false;
  const std::string prefix = bundlePrefix(node);
  for (size_t i = 0; i < 8; ++i) {
    if (!isHexDigitIgnoringCase(name[i], prefix[i])) return false;
  }
  return isDayCode(name.substr(9, 2)) && name[11] >= '0' && name[11] <= '9';
}

void ensureDirectory(std::string path) {
  if (!path.empty() && platform::isPathSeparator(path.back())) path.pop_back();
  if (path.empty() || platform::directoryExists(path)) return;
  std::string built;
  std::string rest = path;
  size_t colon = path.find(':');
  if (colon != std::string::npos) {
    built = path.substr(0, colon + 1);
    rest = path.substr(colon + 1);
  }
  size_t i = 0;
  // A leading separator names the root; it stays part of every prefix built.
  while (i < rest.size() && platform::isPathSeparator(rest[i])) built += rest[i++];
  while (i < rest.size()) {
    size_t end = i;
    while (end < rest.size() && !platform::isPathSeparator(rest[end])) ++end;
    if (end > i) {
      built += rest.substr(i, end - i);
      // An existing component refuses to be made again; that is expected.
      platform::makeDirectory(built);
    }
    // Keeps the separator as written: C:\OUT\A makes C:\OUT, then C:\OUT\A.
    if (end < rest.size()) built += rest[end];
    i = end + 1;
  }
}

}  // namespace vorlan
