/*
 * Completes a packet header's origin address, guessing an unknown zone or else looking up a
 * missing domain by zone.
 */
#include "config/packet_origin.h"

#include "config/tables.h"

namespace vorlan {

PacketOrigin decodePacketOrigin(const unsigned char* header) {
  PacketOrigin o = headerOrigin(header);
  if (o.zoneUnknown) {
    guessOriginZone(o.address);
  } else if (o.address.domain.empty()) {
    o.address.domain = domainOfZone(o.address.zone);
  }
  return o;
}

}  // namespace vorlan
