// Network addresses zone:net/node.point@domain: the record, its order, the
// number rules of their texts, the check of a written address and the text forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan {

struct NetAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  std::string domain;  // at most 8 characters
};

constexpr size_t kDomainLength = 8;

bool sameAddress(const NetAddress& a, const NetAddress& b);
// addressOrder: domain (bytes, prefix first), then zone, net, node, point.
int compareAddress(const NetAddress& a, const NetAddress& b);
inline bool addressLess(const NetAddress& a, const NetAddress& b) {
  return compareAddress(a, b) < 0;
}

// Number rules of the address texts and the control file: blanks, sign,
// decimal or "$" hex, signed 32-bit; anything else (or overflow) gives 0.
// *valid (when given) tells whether the text was a number.
int32_t parseNumber(std::string_view text, bool* valid = nullptr);

// Whether the address parser reads `text` as the sysop wrote it, rather than
// making something of it silently: [zone:][net/]node[.point][@domain] with
// decimal numbers up to 65535 and a domain of at most 8 characters. A net
// must follow a zone, and may be left out only when `netFromBefore` (an
// earlier address of the same line supplies it).
bool addressReadsAsWritten(std::string_view text, bool netFromBefore);
std::string formatAddress(const NetAddress& a, bool withZone, bool withPoint, bool withDomain);
std::string formatRelative(const NetAddress& previous, const NetAddress& a, bool full);
inline std::string fullAddress(const NetAddress& a) { return formatAddress(a, true, true, true); }
// Full form to the console, then `after`; no line end.
void writeAddress(const NetAddress& a, std::string_view after = {});

}  // namespace vorlan
