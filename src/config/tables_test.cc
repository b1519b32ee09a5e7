/*
 * Tests the configuration tables by filling them through their own functions and comparing the
 * lists, lookups and console warnings that result. Addresses are written as text and parsed, and
 * the lists are turned back into strings, so a test shows order and content at once. Several
 * results depend on the order of the calls, because the first record of a zone or domain decides.
 */
#include "config/tables.h"

#include <gtest/gtest.h>

#include "config/address_parser.h"
#include "config/settings.h"
#include "platform/console.h"
#include "support/module_test.h"

namespace vorlan {
namespace {

// Zone 1 is the default and there is no default domain, so a text without a domain gets one just
// where the zone table supplies it.
NetAddress at(const char* text) { return parseAddress(text, NetAddress{1, 0, 0, 0, ""}); }

class TablesTest : public test::ModuleTest {
 protected:

  // Runs f and returns what it printed. The flush comes before the capture is read, so text still
  // held in a buffer is not missed.
  template <typename F>
  std::string console(F&& f) {
    ::testing::internal::CaptureStdout();
    f();
    platform::consoleFlush();
    return ::testing::internal::GetCapturedStdout();
  }

  std::vector<std::string> akaList() const {
    std::vector<std::string> out;
    for (const auto& a : tables.akas) out.push_back(fullAddress(a->address));
    return out;
  }
  // Gives each zone as zone@domain, with = and the address added when it has a primary, as in
  // 1@fidonet=2:250/1@fidonet.
  std::vector<std::string> zoneList() const {
    std::vector<std::string> out;
    for (const auto& z : tables.zones) {
      out.push_back(std::to_string(z->zone) + "@" + z->domain +
                    (z->primary ? "=" + fullAddress(z->primary->address) : ""));
    }
    return out;
  }
};

TEST_F(TablesTest, AkasSortedAndDuplicateWarnedOnTwoLines) {
  std::string out = console([] {
    addAka(at("2:5/6@fidonet"));
    AkaRecord* first = addAka(at("1:2/3@fidonet"));
    addAka(at("1:9/9@fidonet"));
    // The duplicate must return the first record itself, not an equal copy.
    EXPECT_EQ(addAka(at("1:2/3@fidonet")), first);
  });
  EXPECT_EQ(out, "*** Duplicate AKA specified:  \r\n1:2/3@fidonet ***\r\n");
  EXPECT_EQ(akaList(), (std::vector<std::string>{"1:2/3@fidonet", "1:9/9@fidonet",
                                                  "2:5/6@fidonet"}));
  // Three AKAs leave two zone records: the second address of zone 1 finds its pair already at the
  // front of that zone.
  EXPECT_EQ(zoneList(), (std::vector<std::string>{"1@fidonet", "2@fidonet"}));
}

TEST_F(TablesTest, AddZoneComparesOnlyTheFirstRecordOfTheZone) {
  addZone(2, "fidonet");
  addZone(1, "fidonet");
  addZone(1, "fidonet");  // present at its place: nothing happens
  addZone(1, "othernet");  // same zone: goes before the existing one
  addZone(1, "fidonet");   // the first record of zone 1 is othernet: added again
  EXPECT_EQ(zoneList(), (std::vector<std::string>{"1@fidonet", "1@othernet", "1@fidonet",
                                                   "2@fidonet"}));
}

// Read as signed 16-bit numbers, 40000 would be -25536 and 65535 would be -1, and both would sort
// before zone 1.
TEST_F(TablesTest, UpperZonesSortAndMatchUnsigned) {
  addZone(40000, "bignet");
  addZone(1, "fidonet");
  addZone(65535, "topnet");
  EXPECT_EQ(zoneList(), (std::vector<std::string>{"1@fidonet", "40000@bignet", "65535@topnet"}));
  std::string out = console([] { SetPrimary(at("40000:1/1@bignet")); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(fullAddress(matchAka(at("40000:9/9"))), "40000:1/1@bignet");
  EXPECT_EQ(domainOfZone(40000), "bignet");
  EXPECT_EQ(fullAddress(parseAddress("65535:1/2", at("1:0/0"))), "65535:1/2@topnet");
}

// Both fidonet records match 2:250/1, one by domain and one by zone; zone 1 comes first and takes
// it. 2:250/2 then meets the same record and is refused, which leaves zone 2 without a primary.
TEST_F(TablesTest, SetPrimaryGoesToTheFirstRecordOfZoneOrDomain) {
  addZone(1, "fidonet");
  addZone(2, "fidonet");
  std::string out = console([] {
    SetPrimary(at("2:250/1@fidonet"));
    SetPrimary(at("2:250/2@fidonet"));
    SetPrimary(at("7:1/1@nowhere"));
  });
  // 7:1/1@nowhere registers its own zone record through addAka, so it is found.
  EXPECT_EQ(out, "Aka already specified for zone 2@fidonet\r\n");
  EXPECT_EQ(zoneList(), (std::vector<std::string>{"1@fidonet=2:250/1@fidonet", "2@fidonet",
                                                   "7@nowhere=7:1/1@nowhere"}));
  EXPECT_EQ(fullAddress(matchAka(at("1:123/4@fidonet"))), "2:250/1@fidonet");
  // The zone 2 record is found first but has no primary, so the search by domain leads to the zone
  // 1 record and its address.
  EXPECT_EQ(fullAddress(matchAka(at("2:3/4@fidonet"))), "2:250/1@fidonet");
}

// No zone has a primary here, so the search of the AKA list decides. Zones 3 and 5 have no AKA and
// fall back to the first one, 1:9/9, with a warning.
TEST_F(TablesTest, MatchAkaCases) {
  addZone(1, "fidonet");
  addZone(2, "fidonet");
  addAka(at("2:5/6@fidonet"));
  addAka(at("1:9/9@fidonet"));
  struct Case {
    NetAddress address;
    const char* expected;
    bool warns;
  } cases[] = {
      {NetAddress{3, 1, 1, 0, "othernet"}, "1:9/9@fidonet", true},
      {NetAddress{2, 1, 1, 0, "fidonet"}, "2:5/6@fidonet", false},
      {NetAddress{1, 1, 1, 0, ""}, "1:9/9@fidonet", false},
      {NetAddress{5, 1, 1, 0, ""}, "1:9/9@fidonet", true},
  };
  for (const Case& c : cases) {
    NetAddress result;
    std::string out = console([&] { result = matchAka(c.address); });
    EXPECT_EQ(fullAddress(result), c.expected) << fullAddress(c.address);
    std::string warning =
        "\a*** Can't find an AKA to match " + fullAddress(c.address) + "! ***\r\n";
    EXPECT_EQ(out, c.warns ? warning : "") << fullAddress(c.address);
  }
}

TEST_F(TablesTest, MatchAkaWithNoAkasGivesZeros) {
  // The result starts with nonzero fields, so the zeros checked below must come from matchAka.
  NetAddress result{9, 9, 9, 9, "x"};
  std::string out = console([&] { result = matchAka(NetAddress{1, 2, 3, 0, ""}); });
  EXPECT_EQ(out, "\a*** Can't find an AKA to match 1:2/3! ***\r\n");
  EXPECT_TRUE(sameAddress(result, NetAddress{}));
}

TEST_F(TablesTest, NodesAreSharedAndFoundByAllFiveFields) {
  AreaRecord* a = findOrAddArea("A.ECHO");
  AreaRecord* b = findOrAddArea("B.ECHO");
  addNodeToArea(at("1:2/3"), a);
  addNodeToArea(at("1:2/1"), a);
  addNodeToArea(at("1:2/3"), b);
  // The repeat within one area warns, while the same node in a second area above is normal.
  std::string out = console([&] { addNodeToArea(at("1:2/3"), a); });
  EXPECT_EQ(out, "*** Node 1:2/3 already listed for A.ECHO ***\r\n");
  ASSERT_EQ(a->nodes.size(), 2u);
  EXPECT_EQ(fullAddress(a->nodes[0]->address), "1:2/1");
  EXPECT_EQ(a->nodes[1], b->nodes[0]) << "one record per node";
  EXPECT_EQ(tables.nodes.size(), 2u);
  // The change is made through getNode and seen through the area list: the default 0x0191 with
  // 0x0200 added gives 0x0391.
  getNode(at("1:2/3"))->attachAttribute |= 0x0200;
  EXPECT_EQ(b->nodes[0]->attachAttribute, 0x0391);

  EXPECT_EQ(findNode(at("1:2/3")), a->nodes[1]);
  EXPECT_EQ(findNode(at("1:2/3.1")), nullptr) << "a point of a listed node";
  EXPECT_EQ(findNode(at("1:2/3@other")), nullptr);
  EXPECT_EQ(findNode(at("1:2/9")), nullptr);

  NodeRecord* fresh = getNode(at("1:5/5"));
  EXPECT_EQ(fresh->attachAttribute, 0x0191);
  EXPECT_EQ(fresh->packCommand, nullptr);
  EXPECT_EQ(fresh->flags, 0);
  EXPECT_EQ(fresh->packetSlot, 0);
}

TEST_F(TablesTest, AreasSortedCutTo19AndDuplicatesWarned) {
  findOrAddArea("ZED");
  findOrAddArea("ALPHA");
  AreaRecord* longOne = findOrAddArea("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(longOne->tag, "ABCDEFGHIJKLMNOPQRS");
  AreaRecord* again = nullptr;
  // This tag differs from the first just after its 19th character, so both are cut to the same
  // name.
  std::string out = console([&] { again = findOrAddArea("ABCDEFGHIJKLMNOPQRSxyz"); });
  EXPECT_EQ(out, "*** Duplicate area name specified:  ABCDEFGHIJKLMNOPQRS ***\r\n");
  EXPECT_EQ(again, longOne);
  std::vector<std::string> tags;
  for (const auto& a : tables.areas) tags.push_back(a->tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRS", "ALPHA", "ZED"}));
  EXPECT_EQ(findArea("ABCDEFGHIJKLMNOPQRSTUV"), longOne);
  EXPECT_EQ(findArea("alpha"), nullptr) << "tags compare byte for byte";
  EXPECT_EQ(findArea("ALPH"), nullptr);
  EXPECT_EQ(longOne->board, 0);
  EXPECT_FALSE(longOne->tossed);
}

// Goes both ways: 2:200/300.4 leaves as 2:999/4 and comes back through the AKA 2:200/300. A net
// other than POINTNET and a node without a point pass unchanged.
TEST_F(TablesTest, PointNetConversions) {
  addAka(at("2:200/300"));
  settings.POINTNET = 999;
  NetAddress out = at("2:200/300.4");
  pointToPointNet(out);
  EXPECT_EQ(fullAddress(out), "2:999/4");
  NetAddress in = at("2:999/4");
  pointNetToPoint(in);
  EXPECT_EQ(fullAddress(in), "2:200/300.4");
  NetAddress other = at("2:998/4");
  pointNetToPoint(other);
  EXPECT_EQ(fullAddress(other), "2:998/4");
  NetAddress node = at("2:200/300");
  pointToPointNet(node);
  EXPECT_EQ(fullAddress(node), "2:200/300") << "no point: unchanged";

  // The two directions treat a zero POINTNET differently: the inbound one does nothing, while the
  // outbound one writes net 0.
  settings.POINTNET = 0;
  NetAddress zeroNet = at("2:0/4");
  pointNetToPoint(zeroNet);
  EXPECT_EQ(fullAddress(zeroNet), "2:0/4") << "POINTNET 0 is not set";
  NetAddress p = at("2:200/300.7");
  pointToPointNet(p);
  EXPECT_EQ(fullAddress(p), "2:0/7");
}

// The AKA is in zone 1 with no point, yet a query with zone 2 or with point 5 matches; a different
// net or node does not.
TEST_F(TablesTest, IsOwnAddressIgnoresZoneAndPoint) {
  addAka(at("1:100/1"));
  EXPECT_TRUE(isOwnAddress(2, 100, 1, 0));
  EXPECT_TRUE(isOwnAddress(1, 100, 1, 5));
  EXPECT_FALSE(isOwnAddress(1, 100, 2, 0));
  EXPECT_FALSE(isOwnAddress(1, 101, 1, 0));
}

TEST_F(TablesTest, DomainOfZoneAndGuessOriginZone) {
  // An empty table: no domain, and the origin stays as the packet gave it.
  EXPECT_EQ(domainOfZone(1), "");
  NetAddress untouched = NetAddress{0, 5, 6, 0, ""};
  guessOriginZone(untouched);
  EXPECT_TRUE(sameAddress(untouched, (NetAddress{0, 5, 6, 0, ""})));

  // Leaves four zone records: 1@fidonet with primary 1:100/1, 2@fidonet and 3@othernet without
  // one, and 4@thirdnet with 4:400/1.
  std::string out = console([&] {
    addZone(3, "othernet");  // declared without a primary
    SetPrimary(at("1:100/1@fidonet"));
    SetPrimary(at("2:200/1@fidonet"));  // same domain: the first record holds 1:100/1
    addZone(4, "thirdnet");
    SetPrimary(at("4:400/1@thirdnet"));
  });
  EXPECT_EQ(out, "Aka already specified for zone 2@fidonet\r\n");
  EXPECT_EQ(domainOfZone(4), "thirdnet");
  EXPECT_EQ(domainOfZone(9), "fidonet") << "unknown zone: the first record's";

  struct Case {
    uint16_t net;
    // Nets 400 and 100 belong to primaries. Net 555 belongs to none, so the first record gives
    // zone 1 and fidonet while the net stays 555.
    const char* expected;
  } cases[] = {{400, "4:400/7@thirdnet"}, {100, "1:100/7@fidonet"}, {555, "1:555/7@fidonet"}};
  for (const Case& c : cases) {
    NetAddress a{0, c.net, 7, 0, ""};
    guessOriginZone(a);
    EXPECT_EQ(fullAddress(a), c.expected);
  }
}

// No record has a primary, so the first one, zone 3, is picked. Its domain replaces the one the
// address came with, and the point 1 is kept.
TEST_F(TablesTest, GuessOriginZoneOnARecordWithoutPrimary) {
  addZone(3, "othernet");
  addZone(5, "fivenet");
  NetAddress a{0, 77, 7, 1, "packet"};
  guessOriginZone(a);
  EXPECT_EQ(fullAddress(a), "3:77/7.1@othernet") << "the record's own zone and domain";
}

TEST_F(TablesTest, PackCommandsAreShared) {
  const std::string* a = sharePackCommand("ZIP -m");
  const std::string* b = sharePackCommand("ARJ a");
  // Compares pointers, not texts: an equal command must give the very same string, even after
  // another was stored in between.
  EXPECT_EQ(sharePackCommand("ZIP -m"), a);
  EXPECT_NE(a, b);
  EXPECT_EQ(*b, "ARJ a");
}

}  // namespace
}  // namespace vorlan
