/*
 * Drives forwardMessage over a message laid out in CurrentMessage, closes the packets and parses
 * the files they leave, so the checks see the bytes a receiving system would get. A case sets its
 * AKAs and area first, then runs load, forwardMessage and sent or textTo, in that order. Cases
 * with several rounds call startOutboundPackets and zero the node flags in between, because sent
 * takes kPacketCreated to mean that a packet is there to read. The tests at the end call
 * writeSeenBy and nextListAddress directly and need no packet.
 */
#include "outbound/forwarding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/current_message.h"
#include "config/address_parser.h"
#include "config/settings.h"
#include "formats/little_endian.h"
#include "formats/packed_message.h"
#include "formats/packet_header.h"
#include "outbound/packet_slots.h"
#include "outbound/seen_by.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "support/message_layout.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

// One packed message taken apart. The four header strings stay joined with their NULs, so a single
// comparison checks their contents, their order and their ends.
struct ForwardedMessage {
  PackedMessageHeader header;
  std::string strings;  // date, to, from, subject with their NULs
  std::string text;     // without its NUL
};

// Reads a packet as an outside reader would: header, packed messages, terminator.
std::vector<ForwardedMessage> readPacket(const std::string& p) {
  std::vector<ForwardedMessage> out;
  size_t at = kPacketHeaderSize;
  // The two bytes of the terminator are too few for a packed header, so a well-ended packet leaves
  // the loop here. The type word check below stops at anything else that is not a message.
  while (at + kPackedHeaderSize <= p.size()) {
    const auto* h = reinterpret_cast<const unsigned char*>(p.data() + at);
    if (load16(h) != 2) break;
    ForwardedMessage m;
    m.header = decodePackedHeader(h);
    at += kPackedHeaderSize;
    for (int i = 0; i < 4; ++i) {
      size_t nul = p.find('\0', at);
      m.strings += p.substr(at, nul + 1 - at);
      at = nul + 1;
    }
    size_t nul = p.find('\0', at);
    m.text = p.substr(at, nul - at);
    at = nul + 1;
    out.push_back(m);
  }
  // Exactly two NULs must remain after the last message. A missing terminator, a doubled one or
  // stray bytes behind it fail here, whichever test asked for the packet.
  EXPECT_EQ(p.substr(at), std::string("\0\0", 2));
  return out;
}

class ForwardingTest : public test::ModuleTest {
 protected:
  void SetUp() override {
    // load needs the buffer to lay its text in. TEMPPATH gets a closing slash because packet names
    // are appended to it directly, and the clock is pinned so that the date string in a packed
    // header can be compared literally.
    ASSERT_TRUE(allocateMessageBuffer(settings.MSGBUFSIZE));
    settings.TEMPPATH = dir.path() + "/";
    platform::setClockForTesting(platform::DosDateTime{1993, 6, 15, 14, 30, 22, 2});
  }
  void TearDown() override {
    // Packets are closed while the temporary directory still exists, since dir is destroyed only
    // after TearDown.
    closeAllPackets();
    platform::setClockForTesting(std::nullopt);
  }
  // The default address is empty, so the texts in these tests name their zone themselves.
  NetAddress addr(const std::string& text) { return parseAddress(text, NetAddress()); }
  AreaRecord* area(const std::vector<std::string>& nodes) {
    AreaRecord* a = findOrAddArea("TEST");
    for (const auto& n : nodes) addNodeToArea(addr(n), a);
    return a;
  }
  // Loads a message as tossing leaves it: text after the AREA: line, the line
  // offsets found.
  void load(const std::string& from, const std::string& text, uint16_t attribute = 0) {
    test::layOutMessage("Joe", "Test", text);
    CurrentMessage.origAddress = addr(from);
    CurrentMessage.attribute = attribute;
    findTearAndOrigin();
    // The search for the lists begins at the origin line, or else the tear line, or else the body.
    // A line in the body above the origin that merely looks like SEEN-BY is therefore not taken
    // for the list.
    uint16_t from1 = CurrentMessage.originOffset ? CurrentMessage.originOffset
                     : CurrentMessage.tearOffset ? CurrentMessage.tearOffset
                                                 : CurrentMessage.bodyOffset;
    CurrentMessage.seenByOffset = findLine(from1, "SEEN-BY:");
    // An offset of 0 means the line was not found. With a SEEN-BY present the PATH is looked for
    // only after it.
    CurrentMessage.pathOffset =
        findLine(CurrentMessage.seenByOffset ? CurrentMessage.seenByOffset : from1, "\x01PATH:");
  }
  std::vector<ForwardedMessage> sent(const std::string& node) {
    // Closing first puts the packet's bytes and its terminator into the file before it is read. An
    // unknown node, or one without a created packet, gives an empty result, which is how the tests
    // see that nothing was sent.
    closeAllPackets();
    NodeRecord* n = findNode(addr(node));
    if (n == nullptr || !(n->flags & kPacketCreated)) return {};
    return readPacket(test::readFile(dir.file(n->packetName)));
  }
  std::string textTo(const std::string& node) {
    auto m = sent(node);
    // Exactly one message is expected. With none, an empty string comes back, so the caller's
    // comparison fails without indexing an empty vector.
    EXPECT_EQ(m.size(), 1u) << node;
    return m.empty() ? std::string() : m[0].text;
  }

  test::TempDir dir;
};

// The arriving list reads as 100/5, 100/3, 100/3 and 99/1. Adding our 100/1 and the area's 100/7,
// sorting and dropping the double gives 99/1 100/1 3 5 7, with the net written only where it
// changes.
TEST_F(ForwardingTest, WorkedSeenByExample) {
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/7"});
  load("1:100/5", "Hello\r--- x\r * Origin: there (1:100/5)\rSEEN-BY: 100/5 3 100/3 99/1\r");
  forwardMessage(*a, false);
  auto m = sent("1:100/7");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "Hello\r--- x\r * Origin: there (1:100/5)\r"
                       "SEEN-BY: 99/1 100/1 3 5 7\r\x01PATH: 100/1\r");
  // The packed header names the two ends of this hop, so the origin is our AKA 100/1 and not the
  // 100/5 the message came from.
  EXPECT_EQ(m[0].header.origNet, 100);
  EXPECT_EQ(m[0].header.origNode, 1);
  EXPECT_EQ(m[0].header.destNet, 100);
  EXPECT_EQ(m[0].header.destNode, 7);
  EXPECT_EQ(m[0].header.cost, 0);
  // The length is given because the literal holds NULs: 20 bytes for the date, 4 for All, 4 for
  // Joe and 5 for Test, each with its NUL, make 33.
  EXPECT_EQ(m[0].strings, std::string("15 Jun 93  14:30:22\0All\0Joe\0Test\0", 33));
}

// With no lists in the text, both are built from nothing. The sender 100/5 is not in the area and
// so does not appear, while the zone 1 nodes of the area and our own address do.
TEST_F(ForwardingTest, NoSeenByNoPathGetsOwnAndAreaNodes) {
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/7", "1:200/9", "2:300/1"});
  load("1:100/5", "Body\r", 0x0001);
  forwardMessage(*a, false);
  auto m = sent("1:200/9");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "Body\rSEEN-BY: 100/1 7 200/9\r\x01PATH: 100/1\r");
  EXPECT_EQ(m[0].header.attribute, 0x0001);
  // Another zone: only the nodes of that zone; no AKA there, so the fallback AKA.
  EXPECT_EQ(textTo("2:300/1"), "Body\rSEEN-BY: 300/1\r\x01PATH: 100/1\r");
}

// The sender is recognised by its full address. Only 1:100/5 itself is passed over; its point
// 1:100/5.1 and the node of the same number in another domain each get their copy.
TEST_F(ForwardingTest, NeverBackToTheSenderButToItsPointAndOtherDomain) {
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/5", "1:100/5.1", "1:100/6"});
  NetAddress otherDomain = addr("1:100/5");
  otherDomain.domain = "othernet";
  addNodeToArea(otherDomain, a);
  load("1:100/5", "x\r");
  forwardMessage(*a, false);
  EXPECT_TRUE(sent("1:100/5").empty());
  EXPECT_EQ(sent("1:100/5.1").size(), 1u);
  EXPECT_EQ(sent("1:100/6").size(), 1u);
  closeAllPackets();
  // This node differs from 1:100/5 only in its domain, which the address text given to sent does
  // not carry, so its record is looked up here by hand.
  NodeRecord* n = findNode(otherDomain);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(readPacket(test::readFile(dir.file(n->packetName))).size(), 1u);
}

// Towards zone 2 the arriving zone 1 entries are dropped, leaving our 50/1 and the receiver 60/2.
// PATH is treated differently: it keeps 100/5 and gains the AKA used for that destination, 100/1
// or 50/1.
TEST_F(ForwardingTest, OwnEntriesOnlyWithinZoneAndDomainAndWithoutTinySeen) {
  SetPrimary(addr("1:100/1"));
  SetPrimary(addr("2:50/1"));
  AreaRecord* a = area({"1:100/7", "2:60/2"});
  const std::string text = "x\rSEEN-BY: 100/5 300/1\r\x01PATH: 100/5\r";
  load("1:100/5", text);
  forwardMessage(*a, false);
  EXPECT_EQ(textTo("1:100/7"), "x\rSEEN-BY: 100/1 5 7 300/1\r\x01PATH: 100/5 1\r");
  EXPECT_EQ(textTo("2:60/2"), "x\rSEEN-BY: 50/1 60/2\r\x01PATH: 100/5 50/1\r");

  // Only the settings start again; the AKAs and the area stay, so TEMPPATH has to be set once more
  // before a packet can be written.
  resetSettings();
  settings.TEMPPATH = dir.path() + "/";
  settings.TINYSEEN = true;
  startOutboundPackets();
  // A kPacketCreated left from the round before would make sent read a packet for a node that got
  // nothing in this one.
  for (auto& n : tables.nodes) n->flags = 0;
  load("1:100/5", text);
  forwardMessage(*a, false);
  // With TINYSEEN the arriving 100/5 and 300/1 are not carried, and only our address and the
  // area's node remain. PATH is still kept whole.
  EXPECT_EQ(textTo("1:100/7"), "x\rSEEN-BY: 100/1 7\r\x01PATH: 100/5 1\r");
}

// With POINTNET 999, the point 1:100/1.4 is listed as 999/4. Arriving entries of that net, here
// 999/3, vanish from SEEN-BY and PATH alike. The copy for the point names only its boss and
// itself, so neither 100/5 nor the area's 100/7 shows up in it.
TEST_F(ForwardingTest, PointDestinationAndPointNet) {
  settings.POINTNET = 999;
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/1.4", "1:100/7"});
  load("1:100/5", "x\rSEEN-BY: 100/5 999/3\r\x01PATH: 999/3 100/5\r");
  forwardMessage(*a, false);
  EXPECT_EQ(textTo("1:100/1.4"), "x\rSEEN-BY: 100/1 999/4\r\x01PATH: 100/5 1\r");
  EXPECT_EQ(textTo("1:100/7"), "x\rSEEN-BY: 100/1 5 7\r\x01PATH: 100/5 1\r");
}

// Without a point net a point has no net/node of its own to stand under: its
// SEEN-BY names its boss (this system) only, never "0/point".
TEST_F(ForwardingTest, PointWithoutPointNetIsLeftOutOfItsSeenBy) {
  SetPrimary(addr("2:250/10"));
  AreaRecord* a = area({"2:250/10.5", "2:250/20"});
  load("2:250/20", "x\rSEEN-BY: 250/20\r\x01PATH: 250/20\r");
  forwardMessage(*a, false);
  EXPECT_EQ(textTo("2:250/10.5"), "x\rSEEN-BY: 250/10\r\x01PATH: 250/20 10\r");

  // A local message to the point, through the shared lines as well.
  startOutboundPackets();
  for (auto& n : tables.nodes) n->flags = 0;
  load("9:9/9", "y\r");
  forwardMessage(*a, true);
  EXPECT_EQ(textTo("2:250/10.5"), "y\rSEEN-BY: 250/10\r\x01PATH: 250/10\r");
  EXPECT_EQ(textTo("2:250/20"), "y\rSEEN-BY: 250/10 20\r\x01PATH: 250/10\r");
}

// SKIPSEEN: a node listed in the arriving SEEN-BY (its zone and domain, as
// the entries read them) gets no copy; points, nodes of other zones and
// domains, and local messages are not affected. Off, everyone gets one.
TEST_F(ForwardingTest, SkipSeenLeavesOutNodesInTheMessagesSeenBy) {
  SetPrimary(addr("2:250/10"));
  AreaRecord* a = area({"2:250/1", "2:250/20", "2:250/30", "2:250/20.1", "3:250/20"});
  NetAddress otherDomain = addr("2:250/20");
  otherDomain.domain = "othernet";
  addNodeToArea(otherDomain, a);
  // The first line's entries take zone 2 from the sender, so they name 2:250/1, 2:250/10 and
  // 2:250/20. The second line names node 30 in zone 3 only, so 2:250/30 is not listed and still
  // gets its copy, and neither is 3:250/20.
  const std::string text = "x\rSEEN-BY: 250/1 10 20\rSEEN-BY: 3:250/30\r\x01PATH: 250/1\r";
  struct Case {
    bool skipSeen, isLocal;
    std::vector<std::string> receivers;
  };
  // 2:250/1 is missing because it is the sender of the tossed message. The local case lists it
  // again, since a message written here has no sender to leave out.
  const std::vector<std::string> all = {"2:250/20", "2:250/30", "2:250/20.1", "3:250/20"};
  const Case cases[] = {
      {false, false, all},
      {true, false, {"2:250/30", "2:250/20.1", "3:250/20"}},
      {true, true, {"2:250/1", "2:250/20", "2:250/30", "2:250/20.1", "3:250/20"}},
  };
  for (const Case& c : cases) {
    settings.SKIPSEEN = c.skipSeen;
    startOutboundPackets();
    for (auto& n : tables.nodes) n->flags = 0;
    load("2:250/1", text);
    forwardMessage(*a, c.isLocal);
    for (const char* d : {"2:250/1", "2:250/20", "2:250/30", "2:250/20.1", "3:250/20"}) {
      const bool expected =
          std::find(c.receivers.begin(), c.receivers.end(), d) != c.receivers.end();
      EXPECT_EQ(sent(d).size(), expected ? 1u : 0u) << d << " skip " << c.skipSeen;
    }
    closeAllPackets();
    // sent cannot name the node in the other domain, so its flag tells whether it got a packet.
    NodeRecord* n = findNode(otherDomain);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->flags & kPacketCreated) << "other domain, skip " << c.skipSeen;
  }
  // The copies that do go out carry the full SEEN-BY as before.
  settings.SKIPSEEN = true;
  startOutboundPackets();
  for (auto& n : tables.nodes) n->flags = 0;
  load("2:250/1", text);
  forwardMessage(*a, false);
  // Node 20 got no copy but stays listed, and 3:250/30 is gone because a zone 2 destination gets
  // zone 2 entries only.
  EXPECT_EQ(textTo("2:250/30"), "x\rSEEN-BY: 250/1 10 20 30\r\x01PATH: 250/1 10\r");
}

// The counterpart of the point net test: with POINTNET unset, 999 is a net like the others, and
// 999/3 is carried in both lists.
TEST_F(ForwardingTest, WithoutPointNetEveryEntryIsCarried) {
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/7"});
  load("1:100/5", "x\rSEEN-BY: 100/5 999/3\r\x01PATH: 999/3 100/5\r");
  forwardMessage(*a, false);
  EXPECT_EQ(textTo("1:100/7"), "x\rSEEN-BY: 100/1 5 7 999/3\r\x01PATH: 999/3 100/5 1\r");
}

// An own address with a point adds nothing to either list: SEEN-BY gains just the area's 100/7,
// and PATH leaves as it came.
TEST_F(ForwardingTest, PointAkaDoesNotJoinThePath) {
  SetPrimary(addr("1:100/1.2"));
  AreaRecord* a = area({"1:100/7"});
  load("1:100/5", "x\rSEEN-BY: 100/5\r\x01PATH: 100/5\r");
  forwardMessage(*a, false);
  EXPECT_EQ(textTo("1:100/7"), "x\rSEEN-BY: 100/5 7\r\x01PATH: 100/5\r");
}

TEST_F(ForwardingTest, LongSetWrapsAtTheLineWidth) {
  SetPrimary(addr("1:100/1"));
  std::vector<std::string> nodes;
  // The nets run from 1000 to 1290 in steps of 10, so no two entries share a net and each is
  // written out in full.
  for (int i = 0; i < 30; ++i) nodes.push_back("1:" + std::to_string(1000 + i * 10) + "/1");
  AreaRecord* a = area(nodes);
  load("1:1000/1", "x\r");
  forwardMessage(*a, false);
  std::string t = textTo("1:1010/1");
  // Skips the body, which is "x" and its carriage return.
  size_t start = 2;
  int lines = 0;
  while (t.compare(start, 8, "SEEN-BY:") == 0) {
    size_t cr = t.find('\r', start);
    std::string line = t.substr(start, cr - start);
    EXPECT_LE(line.size(), 76u) << line;
    EXPECT_EQ(line.compare(0, 9, "SEEN-BY: "), 0);
    EXPECT_NE(line.find('/'), std::string::npos);  // each line begins with net/node
    start = cr + 1;
    ++lines;
  }
  // Each entry takes 7 characters with its blank, 100/1 takes 6, and the keyword takes 8. No more
  // than nine entries fit within 76, so the 31 entries (30 nodes and our own) need at least four
  // lines.
  EXPECT_GE(lines, 4);
  EXPECT_EQ(t.substr(start), "\x01PATH: 100/1\r");
}

// Each list is replaced where it stood: the line between them stays between them, and the text
// behind PATH stays behind it.
TEST_F(ForwardingTest, TextBetweenAndAfterTheListsIsCarried) {
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/7"});
  load("1:100/5", "x\rSEEN-BY: 100/5\rodd\r\x01PATH: 100/5\rtail\r");
  forwardMessage(*a, false);
  EXPECT_EQ(textTo("1:100/7"), "x\rSEEN-BY: 100/1 5 7\rodd\r\x01PATH: 100/5 1\rtail\r");
}

// Without a SEEN-BY line, the body has to end where PATH begins. If the text were copied on to its
// end, the old PATH would go out as well as the rebuilt one. The new SEEN-BY is put in front of
// PATH.
TEST_F(ForwardingTest, PathWithoutSeenByIsNotCarriedTwice) {
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/7"});
  load("1:100/5", "x\r\x01PATH: 100/5\r");
  forwardMessage(*a, false);
  EXPECT_EQ(textTo("1:100/7"), "x\rSEEN-BY: 100/1 7\r\x01PATH: 100/5 1\r");
}

TEST_F(ForwardingTest, LocalTearLines) {
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/7"});
  struct Case {
    bool retear, striptear;
    const char* text;
    const char* expected;
  };
  // STRIPTEAR wins when both settings are on. The replaced part reaches from the tear line to the
  // origin line, so the junk line between them goes too. With RETEAR a missing tear line is put in
  // before the origin, and with neither setting the text is left alone.
  const Case cases[] = {
      {true, false, "x\r--- Old 1\r * Origin: here (1:100/1)\r",
       "x\r--- Vorlan 1.0b12\r * Origin: here (1:100/1)\r"},
      {false, true, "x\r--- Old 1\r * Origin: here (1:100/1)\r", "x\r--- \r * Origin: here (1:100/1)\r"},
      {true, true, "x\r--- Old 1\rjunk\r * Origin: here (1:100/1)\r", "x\r--- \r * Origin: here (1:100/1)\r"},
      {true, false, "x\r * Origin: here (1:100/1)\r", "x\r--- Vorlan 1.0b12\r * Origin: here (1:100/1)\r"},
      {false, false, "x\r--- Old 1\r", "x\r--- Old 1\r"},
  };
  for (const Case& c : cases) {
    settings.RETEAR = c.retear;
    settings.STRIPTEAR = c.striptear;
    startOutboundPackets();
    for (auto& n : tables.nodes) n->flags = 0;
    load("9:9/9", c.text);
    forwardMessage(*a, true);
    EXPECT_EQ(textTo("1:100/7"), std::string(c.expected) + "SEEN-BY: 100/1 7\r\x01PATH: 100/1\r")
        << c.text;
    // A local message takes our address as its origin, whatever CurrentMessage held before: 9:9/9
    // goes in and 1:100/1 comes out.
    EXPECT_EQ(fullAddress(CurrentMessage.origAddress), "1:100/1");
  }
  // A tossed message keeps its tear line whatever the settings.
  startOutboundPackets();
  for (auto& n : tables.nodes) n->flags = 0;
  load("1:100/5", "x\r--- Old 1\r");
  forwardMessage(*a, false);
  EXPECT_EQ(textTo("1:100/7"), "x\r--- Old 1\rSEEN-BY: 100/1 7\r\x01PATH: 100/1\r");
}

TEST_F(ForwardingTest, FailedAllocationsDropOwnEntriesThenAllSeenBy) {
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/7"});
  const std::string text = "x\rSEEN-BY: 100/5 99/1\r\x01PATH: 100/5\r";
  // Armed after SetUp has allocated the message buffer, so that the refusals are left for
  // forwarding. With one refused, the arriving 100/5 and 99/1 are lost but our own address and the
  // area's node are still listed.
  platform::refuseCheckedAllocationsForTesting(1);
  load("1:100/5", text);
  forwardMessage(*a, false);
  EXPECT_EQ(textTo("1:100/7"), "x\rSEEN-BY: 100/1 7\r\x01PATH: 100/5 1\r");
  startOutboundPackets();
  for (auto& n : tables.nodes) n->flags = 0;
  platform::refuseCheckedAllocationsForTesting(2);
  load("1:100/5", text);
  forwardMessage(*a, false);
  // With two refused no SEEN-BY line is written at all, yet the message still goes out with a
  // complete PATH.
  EXPECT_EQ(textTo("1:100/7"), "x\r\x01PATH: 100/5 1\r");
}

TEST_F(ForwardingTest, MessagesAppendToOnePacket) {
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/7"});
  for (int i = 0; i < 3; ++i) {
    load("1:100/5", "m" + std::to_string(i) + "\r");
    forwardMessage(*a, false);
  }
  auto m = sent("1:100/7");
  // Each further message must write over the terminator the previous one left. If those two NULs
  // stayed in between, readPacket would find no type word 2 there and stop after the first
  // message.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[2].text.substr(0, 3), "m2\r");
}

// While forwardMessage walks the nodes, the lists are read once and the lines
// shared; outside it, both are made for the one call. Both must give the same
// lines for any text, odd tokens included.
TEST_F(ForwardingTest, HeldListsGiveWhatEachDestinationGetsAlone) {
  settings.POINTNET = 999;
  SetPrimary(addr("1:100/1"));
  AreaRecord* a = area({"1:100/7", "1:100/1.4", "2:5/6"});
  // One literal is split after \x8d because a hex escape would otherwise take the 6 as another
  // digit. The length 22 carries another text past the NUL inside it.
  const std::vector<std::string> texts = {
      "x\rSEEN-BY: 100/5 3 200/9 999/3 4\rSEEN-BY: 7 300/1\r\x01PATH: 100/5\r",
      "x\rSEEN-BY:5/1 6\r",                       // the character after the keyword is skipped
      "x\rSEEN-BY: 1/2/3 4\r",                    // two slashes
      "x\rSEEN-BY: 100/5 2:7/8 9 1:100/6.2 10\r",  // zones and a point
      "x\rSEEN-BY: 100/5 x 6\r",                  // a word ends the list
      "x\rSEEN-BY: 4294967299/70000 65537\r",      // numbers past 16 and 32 bits
      "x\rSEEN-BY: 100/5 " + std::string(300, '7') + " 8\r",
      "x\rSEEN-BY: 100/5\x8d" "6\n7 100/\r",
      std::string("x\rSEEN-BY: 100/5 6\0 7\r", 22),
      "x\rSEEN-BY: 100/5 6",                        // the list runs to the end of the text
  };
  for (const std::string& text : texts) {
    load("1:100/5", text);
    std::vector<std::string> alone;
    for (const NodeRecord* node : a->nodes) {
      std::string lines;
      PacketOut g;
      // With memory set, the lines are collected in the string, and no packet is involved.
      g.memory = &lines;
      writeSeenBy(g, *a, *node);
      alone.push_back(lines);
    }
    holdMessageLists();
    for (size_t i = 0; i < a->nodes.size(); ++i) {
      std::string shared;
      PacketOut s;
      s.memory = &shared;
      writeSeenBy(s, *a, *a->nodes[i]);
      EXPECT_EQ(shared, alone[i]) << text << " to " << fullAddress(a->nodes[i]->address);
    }
    // Held lists belong to the message they were read from, so they are released before the next
    // load replaces it.
    releaseMessageLists();
  }
}

// nextListAddress on its own: the rules for tokens and keywords.
class ListReaderTest : public ForwardingTest {
 protected:
  // Collects what nextListAddress yields. position, previous and done carry the reader's state
  // from call to call, and previous starts as the sender's address, which supplies the zone for
  // entries that name none.
  std::vector<std::string> readList(const std::string& text, const char* keyword,
                                    uint16_t* stopAt = nullptr) {
    load("1:100/5", text);
    std::vector<std::string> out;
    uint16_t position = CurrentMessage.bodyOffset;
    NetAddress previous = CurrentMessage.origAddress, result;
    bool done = false;
    // The guard turns a reader that never reports the end into a failed comparison, where the test
    // would otherwise hang.
    for (int guard = 0; guard < 1000; ++guard) {
      nextListAddress(position, keyword, result, previous, done);
      if (done) break;
      out.push_back(fullAddress(result));
    }
    if (stopAt) *stopAt = static_cast<uint16_t>(position - CurrentMessage.bodyOffset);
    return out;
  }
};

TEST_F(ListReaderTest, DefaultsAndEnds) {
  uint16_t stop = 0;
  // Missing parts come from the entry before, even across lines: the 7 after 2:5/6 is 2:5/7, and
  // the 8 on the next line is 2:5/8.
  EXPECT_EQ(readList("SEEN-BY: 200/3 4 2:5/6 7\rSEEN-BY: 8\r\x01PATH: 1/1\r", kSeenByKeyword, &stop),
            (std::vector<std::string>{"1:200/3", "1:200/4", "2:5/6", "2:5/7", "2:5/8"}));
  // The first line is 25 bytes and the second 11, each with its carriage return, so the reader
  // stops at 36.
  EXPECT_EQ(stop, 36);  // at the ^A of the PATH line
  EXPECT_EQ(readList("SEEN-BY: 1/2 x 3\r", kSeenByKeyword),
            (std::vector<std::string>{"1:1/2"}));
  EXPECT_EQ(readList("SEEN-BYE 1/2\r", kSeenByKeyword), (std::vector<std::string>{}));
  EXPECT_EQ(readList("SEEN-BY: 1/2.3\r", kSeenByKeyword), (std::vector<std::string>{"1:1/2.3"}));
  // Only the count matters here: the 5000 digits are one token and 4/5 is the second.
  EXPECT_EQ(readList(std::string("SEEN-BY: ") + std::string(5000, '9') + " 4/5\r", kSeenByKeyword)
                .size(),
            2u);
}

TEST_F(ListReaderTest, ListAtTheVeryEndOfTheBufferStaysInside) {
  load("1:100/5", "SEEN-BY: 1/2 3");
  CurrentMessage.textLength--;  // no NUL: the list runs to the last byte
  uint16_t position = CurrentMessage.bodyOffset;
  NetAddress previous = CurrentMessage.origAddress, result;
  bool done = false;
  int n = 0;
  while (!done && n < 10) {
    nextListAddress(position, kSeenByKeyword, result, previous, done);
    if (!done) ++n;
  }
  EXPECT_EQ(n, 2);
  // The reader comes to rest exactly at textLength, not beyond it, although neither a carriage
  // return nor a NUL ends the list.
  EXPECT_EQ(position, CurrentMessage.textLength);
}

}  // namespace
}  // namespace vorlan
