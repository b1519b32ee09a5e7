/*
 * Reads and writes the 58-byte packet header. The forms place different fields over the same
 * bytes, so headerOrigin first settles the form and reads the sender by it, and
 * decodePacketDestination needs that form to find the receiver. packetHeaderValid must have
 * accepted the bytes beforehand, since the decoders take no length and read as far as offset 53.
 */
#include "formats/packet_header.h"

#include <cstring>

#include "formats/little_endian.h"
#include "formats/text_fields.h"

namespace vorlan {
namespace {

void putPadded(unsigned char* p, size_t width, const std::string& text) {
  // The zeros go in first, so a short text ends up padded; one of width bytes or more fills the
  // field and leaves no NUL.
  std::memset(p, 0, width);
  std::memcpy(p, text.data(), text.size() < width ? text.size() : width);
}

}  // namespace

bool packetHeaderValid(const unsigned char* header, size_t got) {
  return got >= kPacketHeaderSize && load16(header + 18) == 2;
}

PacketOrigin headerOrigin(const unsigned char* h) {
  PacketOrigin o;
  o.address.net = load16(h + 20);
  o.address.node = load16(h + 0);
  // In an FSC-0045 header these bytes belong to the destination domain, so the two words are not
  // zones there.
  o.origZone = load16(h + 46);
  o.destZone = load16(h + 48);
  o.password = fieldToString(h + 26, kPacketPasswordLength);

  const uint16_t capWord = load16(h + 44);
  const uint16_t capValid = load16(h + 40);
  // The header written below has capWord 0x0001 and capValid 0x0100; swapped, capValid becomes
  // 0x0001 and the two match.
  const uint16_t capValidSwapped = static_cast<uint16_t>((capValid >> 8) | (capValid << 8));
  const unsigned char productCode = h[24];

  // The domain of an FSC-0045 header lies over capValid and capWord: a text
  // such as eight blanks repeats its bytes and so looks like a swapped copy.
  // A genuine capability word differs from its swapped copy.
  const bool domainLooksLikeCapability = capWord == capValid && load16(h + 16) == 2;
  if (capWord != 0 && capWord == capValidSwapped && !domainLooksLikeCapability) {
    o.form = PacketHeaderForm::kTypeTwoPlus;
    o.address.zone = load16(h + 46);
    o.address.point = load16(h + 50);
  } else if (load16(h + 16) == 2) {
    o.form = PacketHeaderForm::kFsc0045;
    o.address.zone = load16(h + 34);
    o.address.point = load16(h + 4);
    // A padded field ends at its first NUL; blanks before the padding go too.
    std::string domain = fieldToString(h + 38, kDomainLength);
    while (!domain.empty() && domain.back() == ' ') domain.pop_back();
    o.address.domain = domain;
  } else if (productCode == 0x29 || productCode == 0x35) {
    o.form = PacketHeaderForm::kPlainZoneAt34;
    o.address.zone = load16(h + 34);
    o.address.point = 0;
  } else if (productCode == 0x1A || productCode == 0x3F || productCode == 0x45) {
    o.form = PacketHeaderForm::kPlainZoneAt46;
    o.address.zone = load16(h + 46);
    o.address.point = load16(h + 50);
  } else {
    // form keeps its default kPlain and the zone stays 0; zoneUnknown tells this from a zone read
    // as 0.
    o.address.point = 0;
    o.zoneUnknown = true;
  }
  return o;
}

NetAddress decodePacketDestination(const unsigned char* h, PacketHeaderForm form) {
  NetAddress d;
  d.net = load16(h + 22);
  d.node = load16(h + 2);
  if (form == PacketHeaderForm::kTypeTwoPlus || form == PacketHeaderForm::kPlainZoneAt46) {
    d.zone = load16(h + 48);
    d.point = load16(h + 52);
  } else if (form == PacketHeaderForm::kFsc0045) {
    d.zone = load16(h + 36);
    d.point = load16(h + 6);
    d.domain = fieldToString(h + 46, kDomainLength);
    while (!d.domain.empty() && d.domain.back() == ' ') d.domain.pop_back();
  } else {
    // Reached by kPlainZoneAt34 and kPlain; the point stays 0.
    d.zone = load16(h + 36);
  }
  return d;
}

void encodePacketHeader(const PacketHeaderValues& v, unsigned char out[kPacketHeaderSize]) {
  std::memset(out, 0, kPacketHeaderSize);
  store16(out + 0, v.own.node);
  store16(out + 2, v.dest.node);
  store16(out + 18, 2);
  store16(out + 20, v.own.net);
  store16(out + 22, v.dest.net);
  out[24] = 0xFF;
  out[25] = 0;
  putPadded(out + 26, kPacketPasswordLength, v.password);
  // Both forms carry the zones here, and the 2+ form repeats them at 46 and 48, for readers that
  // look in either place.
  store16(out + 34, v.own.zone);
  store16(out + 36, v.dest.zone);
  if (v.fsc0045) {
    store16(out + 4, v.own.point);
    store16(out + 6, v.dest.point);
    store16(out + 16, 2);
    putPadded(out + 38, kDomainLength, v.own.domain);
    putPadded(out + 46, kDomainLength, v.dest.domain);
    // Stops here because the domains fill bytes 38 to 53, where the 2+ form puts its capability
    // words, zones and points; going on would overwrite them.
    return;
  }
  store16(out + 4, static_cast<uint16_t>(v.when.year));
  // Months count from 0 in the header: December is stored as 11.
  store16(out + 6, static_cast<uint16_t>(v.when.month - 1));
  store16(out + 8, static_cast<uint16_t>(v.when.day));
  store16(out + 10, static_cast<uint16_t>(v.when.hour));
  store16(out + 12, static_cast<uint16_t>(v.when.minute));
  store16(out + 14, static_cast<uint16_t>(v.when.second));
  store16(out + 16, 0);
  store16(out + 38, 0);
  out[40] = 0x00;  // capValid: the capability word with its bytes swapped
  out[41] = 0x01;
  out[42] = 0xFF;
  out[43] = 0;
  out[44] = 0x01;  // capWord: type 2+ supported
  out[45] = 0x00;
  store16(out + 46, v.own.zone);
  store16(out + 48, v.dest.zone);
  store16(out + 50, v.own.point);
  store16(out + 52, v.dest.point);
}

}  // namespace vorlan
