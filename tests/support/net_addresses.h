// Addresses as tests write them: built from their parts, shown in full.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "formats/net_address.h"

namespace vorlan::test {

inline NetAddress addr(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0,
                       std::string domain = "") {
  return NetAddress{zone, net, node, point, std::move(domain)};
}

inline std::string show(const NetAddress& a) { return fullAddress(a); }

}  // namespace vorlan::test
