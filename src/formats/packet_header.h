// The FTS-0001 type-2 packet on disk: the 58-byte packet header in its three
// forms (2+ with the capability word, FSC-0045 with domains, plain type 2
// with the product-code rules). Every field is encoded and decoded byte by
// byte, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/net_address.h"
#include "platform/clock.h"

namespace vorlan {

constexpr size_t kPacketHeaderSize = 58;
constexpr size_t kPacketPasswordLength = 8;

// Which of the origin rules decided: 2+, FSC-0045, or plain type 2 with the
// zone found by product code (at 34 or at 46) or not found at all.
enum class PacketHeaderForm { kTypeTwoPlus, kFsc0045, kPlainZoneAt34, kPlainZoneAt46, kPlain };

// Who sent a packet, as its header tells it.
struct PacketOrigin {
  PacketHeaderForm form = PacketHeaderForm::kPlain;
  NetAddress address;        // zone, net, node, point and domain of the sender
  bool zoneUnknown = false;  // the header did not tell the zone: it was guessed
  uint16_t origZone = 0;     // the words at 46 and 48, whatever the form
  uint16_t destZone = 0;
  std::string password;      // at most 8 characters
};

// All 58 bytes were read and packetVersion is 2; nothing else is judged.
bool packetHeaderValid(const unsigned char* header, size_t got);

// Applies the origin rules in their order (2+, FSC-0045, product codes) to the
// header alone: the domain only as an FSC-0045 header names it, and zone 0
// with zoneUnknown when no rule told the zone (decodePacketOrigin completes
// both from the ZONE lines).
PacketOrigin headerOrigin(const unsigned char* header);

// The destination as the header's form places it (the reader never uses it;
// the inspector shows it): 2+ (and the product codes that keep the origin at
// 46) zone and point at 48 and 52, FSC-0045 zone, point and domain at 36, 6
// and 46, other plain type 2 zone at 36, point 0.
NetAddress decodePacketDestination(const unsigned char* header, PacketHeaderForm form);

// What the writer puts into a new packet's header.
struct PacketHeaderValues {
  NetAddress own;        // the AKA chosen for the destination
  NetAddress dest;
  platform::DosDateTime when;  // used by the 2+ form only
  std::string password;  // cut to 8, NUL-padded, no NUL when full
  bool fsc0045 = false;
};

void encodePacketHeader(const PacketHeaderValues& v, unsigned char out[kPacketHeaderSize]);

}  // namespace vorlan
