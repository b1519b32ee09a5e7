/*
 * Peels an address apart at its separators: the domain after "@" comes off first, then zone, net
 * and point, and what remains is the node.
 */
#include "config/address_parser.h"

#include "config/tables.h"
#include "formats/text_fields.h"

namespace vorlan {
namespace {

// Keeps the low 16 bits, so -1 becomes 65535 and 65537 becomes 1.
uint16_t number16(std::string_view text) {
  return static_cast<uint16_t>(static_cast<uint32_t>(parseNumber(text)) & 0xFFFF);
}

}  // namespace

NetAddress parseAddress(std::string_view text, const NetAddress& defaults) {
  NetAddress r = defaults;
  // The point is not inherited: "100" against 1:10/20.30 gives 1:10/100.
  r.point = 0;
  bool domainGiven = false;
  std::string_view rest = text;
  size_t at = rest.find('@');
  if (at != std::string_view::npos) {
    r.domain = std::string(rest.substr(at + 1, kDomainLength));
    lowerCase(r.domain);
    rest = rest.substr(0, at);
    domainGiven = true;
  }
  size_t colon = rest.find(':');
  if (colon != std::string_view::npos) {
    r.zone = number16(rest.substr(0, colon));
    rest = rest.substr(colon + 1);
  }
  size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    r.net = number16(rest.substr(0, slash));
    rest = rest.substr(slash + 1);
  }
  size_t dot = rest.find('.');
  if (dot != std::string_view::npos) {
    r.point = number16(rest.substr(dot + 1));
    rest = rest.substr(0, dot);
  }
  r.node = rest.empty() ? 0 : number16(rest);
  // A domain named by "@" stays even if the zone is not known by it; an inherited one must fit the
  // zone.
  if (r.domain.empty()) {
    r.domain = domainOfZone(r.zone);
  } else if (!domainGiven && !zoneHasDomain(r.zone, r.domain)) {
    r.domain = domainOfZone(r.zone);
  }
  return r;
}

}  // namespace vorlan
