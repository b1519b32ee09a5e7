/*
 * Checks how packet headers and packed message headers are read and written. The fixture fills the
 * address and zone tables, then a zeroed header with version 2 and origin 200/300. Reading tests
 * set the fields that tell the header forms apart and look at the zone, point and domain that come
 * out. Writing tests encode a header, compare bytes at fixed offsets and decode the result again.
 */
#include "config/packet_origin.h"

#include <gtest/gtest.h>

#include <cstring>

#include "config/address_parser.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/little_endian.h"
#include "formats/packed_message.h"
#include "support/module_test.h"

namespace vorlan {
namespace {

class PacketFormatTest : public test::ModuleTest {
 protected:
  // addAka registers zone 1 without a domain; addZone then puts 1 with fidonet in front of that
  // record, so a lookup by zone finds fidonet. No primary is set, so a guessed zone comes from the
  // first zone record.
  void SetUp() override {
    addAka(parseAddress("1:100/1", NetAddress()));
    addZone(1, "fidonet");
    addZone(2, "fidonet");
    addZone(21, "othernet");
    std::memset(h, 0, sizeof h);
    store16(h + 18, 2);
    store16(h + 20, 200);  // origin net
    store16(h + 0, 300);   // origin node
  }
  unsigned char h[kPacketHeaderSize];
};

TEST_F(PacketFormatTest, ValidityNeedsAllBytesAndVersionTwo) {
  EXPECT_TRUE(packetHeaderValid(h, 58));
  EXPECT_FALSE(packetHeaderValid(h, 57));
  store16(h + 18, 1);
  EXPECT_FALSE(packetHeaderValid(h, 58));
}

TEST_F(PacketFormatTest, TwoPlusFormTakesZoneAndPointFromTheCapabilityArea) {
  // The words at 40 and 44 are byte-swapped copies of each other, which marks the 2+ form. The 9
  // at 34 is a decoy: zone 2 must come from 46.
  store16(h + 40, 0x0100);
  store16(h + 44, 0x0001);
  store16(h + 46, 2);
  store16(h + 50, 7);
  store16(h + 34, 9);
  PacketOrigin o = decodePacketOrigin(h);
  EXPECT_EQ(o.address.zone, 2);
  EXPECT_EQ(o.address.net, 200);
  EXPECT_EQ(o.address.node, 300);
  EXPECT_EQ(o.address.point, 7);
  EXPECT_EQ(o.address.domain, "fidonet");
  EXPECT_FALSE(o.zoneUnknown);
}

TEST_F(PacketFormatTest, UnswappedCapValidIsNotTwoPlus) {
  // Equal words at 40 and 44 fail the swap test, so the 2 at 46 must be ignored.
  store16(h + 40, 0x0001);
  store16(h + 44, 0x0001);
  store16(h + 46, 2);
  h[24] = 0x29;  // the product-code rule decides: zone at 34
  store16(h + 34, 21);
  PacketOrigin o = decodePacketOrigin(h);
  EXPECT_EQ(o.address.zone, 21);
  EXPECT_EQ(o.address.point, 0);
  EXPECT_EQ(o.address.domain, "othernet");
}

TEST_F(PacketFormatTest, Fsc0045FormReadsDomainAndBlankDomainFallsBack) {
  store16(h + 16, 2);
  store16(h + 34, 21);
  store16(h + 4, 5);
  std::memcpy(h + 38, "mynet   ", 8);
  PacketOrigin o = decodePacketOrigin(h);
  EXPECT_EQ(o.address.zone, 21);
  EXPECT_EQ(o.address.point, 5);
  EXPECT_EQ(o.address.domain, "mynet");
  // A field of blanks counts as no domain, so zone 21 is looked up and gives othernet.
  std::memcpy(h + 38, "        ", 8);
  EXPECT_EQ(decodePacketOrigin(h).address.domain, "othernet");
  // Eight characters fill the field and leave no end mark, so the reader has to stop by length.
  std::memcpy(h + 38, "eightchr", 8);
  EXPECT_EQ(decodePacketOrigin(h).address.domain, "eightchr");
}

TEST_F(PacketFormatTest, ProductCodeRules) {
  struct Case {
    unsigned char code;
    uint16_t zone;
    uint16_t point;
    bool unknown;
  };
  store16(h + 34, 21);
  store16(h + 46, 2);
  store16(h + 50, 3);
  // Code 0x29 takes zone 21 from 34 and gives point 0; 0x1A takes zone 2 from 46 and point 3 from
  // 50. Code 0x00 settles nothing, so the zone is guessed: no primary has net 200, and the first
  // zone record gives 1.
  for (Case c : {Case{0x29, 21, 0, false}, Case{0x35, 21, 0, false}, Case{0x1A, 2, 3, false},
                 Case{0x3F, 2, 3, false}, Case{0x45, 2, 3, false}, Case{0x00, 1, 0, true}}) {
    h[24] = c.code;
    PacketOrigin o = decodePacketOrigin(h);
    EXPECT_EQ(o.address.zone, c.zone) << int(c.code);
    EXPECT_EQ(o.address.point, c.point) << int(c.code);
    EXPECT_EQ(o.zoneUnknown, c.unknown) << int(c.code);
  }
}

TEST_F(PacketFormatTest, DestZoneAndPasswordWhateverTheForm) {
  store16(h + 48, 4);
  std::memcpy(h + 26, "ABCDEFGH", 8);
  h[34] = 'X';  // no NUL after a full password: the field gives 8 characters
  PacketOrigin o = decodePacketOrigin(h);
  EXPECT_EQ(o.destZone, 4);
  EXPECT_EQ(o.password, "ABCDEFGH");
}

TEST_F(PacketFormatTest, WrittenTwoPlusHeaderFieldByField) {
  PacketHeaderValues v;
  v.own = parseAddress("1:100/1.2", NetAddress());
  v.dest = parseAddress("2:300/4.5", NetAddress());
  v.when = platform::DosDateTime{1993, 6, 15, 14, 30, 22, 2};
  v.password = "SECRET12";
  unsigned char out[kPacketHeaderSize];
  encodePacketHeader(v, out);
  // Pairs of offset and expected word. Month 6 is stored as 5, counted from zero, and both zones
  // are written twice, at 34 and 36 and again at 46 and 48.
  const uint16_t words[][2] = {{0, 1},  {2, 4},   {4, 1993}, {6, 5},   {8, 15}, {10, 14},
                               {12, 30}, {14, 22}, {16, 0},   {18, 2},  {20, 100}, {22, 300},
                               {34, 1},  {36, 2},  {38, 0},   {46, 1},  {48, 2}, {50, 2},
                               {52, 5},  {54, 0},  {56, 0}};
  for (auto& w : words) EXPECT_EQ(load16(out + w[0]), w[1]) << "offset " << w[0];
  EXPECT_EQ(out[24], 0xFF);
  EXPECT_EQ(out[25], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 26), 8), "SECRET12");
  EXPECT_EQ(out[40], 0x00);
  EXPECT_EQ(out[41], 0x01);
  EXPECT_EQ(out[42], 0xFF);
  EXPECT_EQ(out[44], 0x01);
  EXPECT_EQ(out[45], 0x00);
  // Our own reader takes it as 2+.
  PacketOrigin o = decodePacketOrigin(out);
  EXPECT_EQ(fullAddress(o.address), "1:100/1.2@fidonet");
}

TEST_F(PacketFormatTest, WrittenFsc0045HeaderReadsBack) {
  PacketHeaderValues v;
  v.own = parseAddress("21:100/1.2@othernet", NetAddress());
  v.dest = parseAddress("21:300/4@othernet", NetAddress());
  v.password = "PW";
  v.fsc0045 = true;
  unsigned char out[kPacketHeaderSize];
  encodePacketHeader(v, out);
  EXPECT_EQ(load16(out + 16), 2);
  // In this form offset 4 holds the point, where the 2+ form has the year.
  EXPECT_EQ(load16(out + 4), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 38), 8), std::string("othernet"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 26), 3), std::string("PW\0", 3));
  EXPECT_EQ(out[24], 0xFF);
  PacketOrigin o = decodePacketOrigin(out);
  EXPECT_EQ(fullAddress(o.address), "21:100/1.2@othernet");
}

TEST_F(PacketFormatTest, PackedHeaderRoundTripAndVerdicts) {
  PackedMessageHeader p{2, 1, 2, 3, 4, 0x0101, 0};
  unsigned char out[kPackedHeaderSize];
  encodePackedHeader(p, out);
  PackedMessageHeader q = decodePackedHeader(out);
  EXPECT_EQ(q.origNode, 1);
  EXPECT_EQ(q.destNet, 4);
  EXPECT_EQ(q.attribute, 0x0101);
  EXPECT_EQ(judgePackedHeader(out, 14), PackedHeaderVerdict::kMessage);
  // One byte short of a full header ends the packet even with type 2 in front. Type 0 ends it when
  // 2 bytes are left, but with 14 left it makes the packet bad.
  EXPECT_EQ(judgePackedHeader(out, 13), PackedHeaderVerdict::kEndOfPacket);
  store16(out, 0);
  EXPECT_EQ(judgePackedHeader(out, 2), PackedHeaderVerdict::kEndOfPacket);
  EXPECT_EQ(judgePackedHeader(out, 14), PackedHeaderVerdict::kBadPacket);
}

}  // namespace
}  // namespace vorlan
