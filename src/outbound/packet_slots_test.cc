#include "outbound/packet_slots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/address_parser.h"
#include "config/settings.h"
#include "formats/little_endian.h"
#include "formats/packet_header.h"
#include "outbound/packet_sequence.h"
#include "platform/clock.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

class PacketSlotsTest : public test::ModuleTest {
 protected:
  void SetUp() override {
    settings.TEMPPATH = dir.path() + "/";
    SetPrimary(parseAddress("1:100/1", NetAddress()));
    platform::setClockForTesting(platform::DosDateTime{1993, 6, 15, 14, 30, 22, 2});
    for (int i = 0; i < 5; ++i) {
      nodes[i] = getNode(parseAddress("1:200/" + std::to_string(i + 1), NetAddress()));
    }
  }
  void TearDown() override {
    closeAllPackets();
    platform::setClockForTesting(std::nullopt);
  }
  // One fake message: a packed header would do, the slots only append bytes.
  void append(NodeRecord* node, const std::string& bytes) {
    PacketFile& f = openPacket(*node);
    ASSERT_EQ(f.write(bytes + std::string("\0\0", 2)), 0);
    ASSERT_EQ(f.seek(f.position() - 2), 0);
  }
  int openSlots() {
    int n = 0;
    for (int i = 1; i <= kPacketSlots; ++i) n += packetSlots.slots[i].owner != nullptr;
    return n;
  }
  std::string packet(NodeRecord* node) { return test::readFile(dir.file(node->packetName)); }

  test::TempDir dir;
  NodeRecord* nodes[5] = {};
};

TEST_F(PacketSlotsTest, NamesFromThePackedDateStepAndAreNeverReused) {
  EXPECT_EQ(hexLong(0x1acf73cb), "1acf73cb");
  EXPECT_EQ(hexLong(0x0000000f), "0000000f");
  EXPECT_EQ(packedNow(), 0x1acf73cbu);
  append(nodes[0], "a");
  append(nodes[1], "b");
  EXPECT_EQ(nodes[0]->packetName, "1acf73cb.pkt");
  EXPECT_EQ(nodes[1]->packetName, "1acf73cc.pkt");
  // The clock going back does not bring an old name back.
  platform::setClockForTesting(platform::DosDateTime{1990, 1, 1, 0, 0, 0, 1});
  append(nodes[2], "c");
  EXPECT_EQ(nodes[2]->packetName, "1acf73cd.pkt");
}

TEST_F(PacketSlotsTest, ExistingFileOfTheNextNameIsStepppedOverNotTruncated) {
  test::writeFile(dir.file("1acf73cb.pkt"), "waiting to be sent");
  append(nodes[0], "a");
  EXPECT_EQ(nodes[0]->packetName, "1acf73cc.pkt");
  EXPECT_EQ(test::readFile(dir.file("1acf73cb.pkt")), "waiting to be sent");
}

// VORLAN.SEQ lives in the working directory: the test works in its own.
TEST_F(PacketSlotsTest, NamesStayAboveTheNumberEarlierRunsKept) {
  test::TempDir work(true);
  test::writeFile("VORLAN.SEQ", std::string("\xd0\x73\xcf\x1a", 4));  // 1acf73d0
  EXPECT_EQ(readPacketSequence(), 0x1acf73d0);
  append(nodes[0], "a");
  EXPECT_EQ(nodes[0]->packetName, "1acf73d1.pkt");
  // A packet of ARCHIVEPATH, attached unarchived, keeps its name too.
  settings.ARCHIVEPATH = work.path() + "/";
  test::writeFile(work.file("1acf73d2.pkt"), "attached loose");
  append(nodes[1], "b");
  EXPECT_EQ(nodes[1]->packetName, "1acf73d3.pkt");
  keepPacketNumbers();
  EXPECT_EQ(test::readFile("VORLAN.SEQ"), std::string("\xd3\x73\xcf\x1a", 4));

  // A file of another length is no number of ours.
  test::writeFile("VORLAN.SEQ", "garbage");
  EXPECT_EQ(readPacketSequence(), 0);
  std::remove("VORLAN.SEQ");
  EXPECT_EQ(readPacketSequence(), 0);
}

TEST_F(PacketSlotsTest, HeaderTerminatorAndAppendingPosition) {
  nodes[0]->password = "SECRET";
  append(nodes[0], "one");
  append(nodes[0], "two");
  closeAllPackets();
  std::string p = packet(nodes[0]);
  ASSERT_EQ(p.size(), 58u + 6 + 2);
  const auto* h = reinterpret_cast<const unsigned char*>(p.data());
  EXPECT_EQ(load16(h + 2), 1);     // destination node 1:200/1
  EXPECT_EQ(load16(h + 22), 200);
  EXPECT_EQ(load16(h + 20), 100);  // own AKA
  EXPECT_EQ(load16(h + 4), 1993);
  EXPECT_EQ(load16(h + 44), 0x0001);
  EXPECT_EQ(p.substr(26, 6), "SECRET");
  EXPECT_EQ(p.substr(58), std::string("onetwo\0\0", 8));
  EXPECT_TRUE(nodes[0]->flags & kMailWritten);
  EXPECT_TRUE(nodes[0]->flags & kPacketCreated);
  EXPECT_EQ(nodes[0]->packetSlot, 0);
}

TEST_F(PacketSlotsTest, Fsc0045FlagSelectsTheDomainForm) {
  nodes[1]->flags |= kNodeFsc0045;
  append(nodes[1], "x");
  append(nodes[0], "y");
  closeAllPackets();
  EXPECT_EQ(test::get16(packet(nodes[1]), 16), 2);
  EXPECT_EQ(test::get16(packet(nodes[0]), 16), 0);
}

TEST_F(PacketSlotsTest, OneSlotAlternatingNodesReopensEachPacket) {
  settings.MAXFCBS = 1;
  for (int i = 0; i < 3; ++i) {
    append(nodes[0], "A" + std::to_string(i));
    EXPECT_EQ(openSlots(), 1);
    append(nodes[1], "B" + std::to_string(i));
    EXPECT_EQ(nodes[0]->packetSlot, 0);
    EXPECT_EQ(nodes[1]->packetSlot, 1);
  }
  closeAllPackets();
  EXPECT_EQ(packet(nodes[0]).substr(58), std::string("A0A1A2\0\0", 8));
  EXPECT_EQ(packet(nodes[1]).substr(58), std::string("B0B1B2\0\0", 8));
}

TEST_F(PacketSlotsTest, ThreeSlotsFiveNodesEvictByOpeningOrder) {
  settings.MAXFCBS = 3;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5; ++i) {
      append(nodes[i], std::to_string(round));
      EXPECT_LE(openSlots(), 3);
    }
  }
  // Writing to the oldest-opened packet does not keep it from eviction.
  closeAllPackets();
  startOutboundPackets();
  settings.MAXFCBS = 3;
  append(nodes[0], "x");
  append(nodes[1], "x");
  append(nodes[2], "x");
  append(nodes[0], "again");
  append(nodes[3], "x");
  EXPECT_EQ(nodes[0]->packetSlot, 0);
  EXPECT_EQ(nodes[3]->packetSlot, 1);
  closeAllPackets();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(test::get16(packet(nodes[i]), 18), 2) << i;
  EXPECT_EQ(packet(nodes[4]).substr(58), std::string("01\0\0", 4));
}

// A packet changed from outside while it was out of its slot: an emptied one
// gets a fresh header; what had reached the disk went with the change, what
// still waited in memory (never in the file) is kept; one grown from outside
// is appended to at its new end, over its last two bytes as over a terminator.
TEST_F(PacketSlotsTest, PacketChangedFromOutsideGetsAFreshHeaderOrItsNewEnd) {
  struct Case {
    const char* name;
    bool written;         // "a" on disk before the change
    const char* grownBy;  // nullptr: emptied
    std::string afterHeader;
  } cases[] = {
      {"emptied, a still in memory", false, nullptr, std::string("ac\0\0", 4)},
      {"emptied, a on disk", true, nullptr, std::string("c\0\0", 3)},
      {"grown", true, "XY", std::string("a\0\0c\0\0", 6)},
  };
  for (const Case& c : cases) {
    startOutboundPackets();
    for (NodeRecord* n : nodes) {
      n->flags = 0;
      n->packetName.clear();
    }
    settings.MAXFCBS = 1;
    append(nodes[0], "a");
    if (c.written) flushAllPackets();
    append(nodes[1], "b");  // node 0 out of its slot
    const std::string file = dir.file(nodes[0]->packetName);
    test::writeFile(file, c.grownBy != nullptr ? test::readFile(file) + c.grownBy : "");
    append(nodes[0], "c");
    closeAllPackets();
    const std::string p = packet(nodes[0]);
    ASSERT_GE(p.size(), 58u) << c.name;
    EXPECT_EQ(test::get16(p, 18), 2) << c.name;  // a header: the year field of this clock
    EXPECT_EQ(p.substr(58), c.afterHeader) << c.name;
  }
}

TEST_F(PacketSlotsTest, SequenceRestartsAfter32000Fillings) {
  settings.MAXFCBS = 3;
  append(nodes[0], "a");
  append(nodes[1], "b");
  append(nodes[2], "c");
  packetSlots.openCounter = kOpenCounterLimit;
  append(nodes[3], "d");  // evicts slot 1 (oldest), then the counter restarts
  EXPECT_EQ(nodes[3]->packetSlot, 1);
  EXPECT_EQ(packetSlots.slots[1].openSeq, 1);
  EXPECT_EQ(packetSlots.slots[2].openSeq, 0);
  EXPECT_EQ(packetSlots.slots[3].openSeq, 0);
  append(nodes[4], "e");
  EXPECT_EQ(nodes[4]->packetSlot, 2);  // lowest slot among the zeroed ones
}

int openDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += e.exists() ? 1 : 0;
  return n;
}

// A packet out of its slot keeps the bytes not yet written, not its file
// descriptor: never more files open than MAXFCBS, nothing lost or reordered,
// and on disk once the packets are flushed.
TEST_F(PacketSlotsTest, PacketsOutOfTheirSlotKeepTheirBytesButNotTheirFiles) {
  settings.MAXFCBS = 2;
  const int before = openDescriptors();
  std::string expected[5];
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5; ++i) {
      const std::string m = std::string(1, static_cast<char>('a' + i)) + std::to_string(round);
      append(nodes[i], m);
      expected[i] += m;
      EXPECT_LE(openDescriptors(), before + 2);
    }
  }
  flushAllPackets();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(packet(nodes[i]).substr(58), expected[i] + std::string("\0\0", 2)) << i;
  }
  append(nodes[0], "more");
  closeAllPackets();
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(packet(nodes[0]).substr(58), expected[0] + "more" + std::string("\0\0", 2));
}

// Together the packets hold ten megabytes at most: past that the one
// holding the most is written (here the busy one, in or out of its slot),
// the others wait, and no more files are open than MAXFCBS.
TEST_F(PacketSlotsTest, WhenThePacketsHoldTooMuchTheOneHoldingTheMostIsWritten) {
  settings.MAXFCBS = 2;
  const int before = openDescriptors();
  std::string expected[5];
  int round = 0;
  auto send = [&](int i) {
    const std::string m = std::string(64 * 1024 - 1, static_cast<char>('a' + i)) + std::to_string(round % 10);
    append(nodes[i], m);
    finishPacketMessage();
    expected[i] += m;
    EXPECT_LE(openDescriptors(), before + 2);
  };
  constexpr size_t kMessage = 64 * 1024;
  for (;; ++round) {
    ASSERT_LT(round, 40) << "never written";
    for (int k = 0; k < 3; ++k) send(0);
    for (int i = 1; i < 5; ++i) send(i);
    if (packet(nodes[0]).size() > 60) break;
  }
  EXPECT_GT(expected[0].size() + 4 * expected[1].size(), kHeldForAllPackets);
  // What reached the file is what was sent first, all but the last round's.
  const std::string written = packet(nodes[0]).substr(58);
  EXPECT_EQ(written.substr(0, written.size() - 2), expected[0].substr(0, written.size() - 2));
  EXPECT_GE(written.size() + 3 * kMessage, expected[0].size());
  for (int i = 1; i < 5; ++i) EXPECT_EQ(packet(nodes[i]).size(), 60u) << i;
  closeAllPackets();
  EXPECT_EQ(openDescriptors(), before);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(packet(nodes[i]).substr(58), expected[i] + std::string("\0\0", 2)) << i;
  }
}

TEST_F(PacketSlotsTest, APacketGoneWhileOutOfItsSlotStopsTheRun) {
  settings.MAXFCBS = 1;
  append(nodes[0], "a");
  append(nodes[1], "b");  // node 0 out of its slot
  ASSERT_EQ(std::remove(dir.file(nodes[0]->packetName).c_str()), 0);
  // Found when its bytes are next written: here, at the end of the run.
  EXPECT_EXIT(
      {
        append(nodes[0], "c");
        closeAllPackets();
      },
      ::testing::ExitedWithCode(2), "");
  startOutboundPackets();  // drops what node 0 still held
}

}  // namespace
}  // namespace vorlan
