#include "scan/export_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/current_message.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "inbound/packet_reader.h"
#include "msgbase/message_base.h"
#include "outbound/packet_slots.h"
#include "platform/exit.h"
#include "platform/path.h"
#include "support/module_test.h"
#include "support/test_packet_reader.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

using test::get16;
using test::PacketContents;
using test::readFile;
using test::readPacketFile;
using test::writeFile;

constexpr size_t kHeaderSize = 187;
const NetAddress kOwn{1, 234, 5, 0, ""};
const NetAddress kNodeA{1, 234, 10, 0, ""};
const NetAddress kNodeB{1, 234, 11, 0, ""};

struct Post {
  int board = 1;
  std::string subject = "Hello";
  std::string body = "First line\nSecond line";
  std::string date = "1994-01-05 09:03";
  std::vector<std::string> extra;
};

class ExportScanTest : public test::ModuleTest {
 protected:
  test::TempDir dir{true};

  void SetUp() override {
    ASSERT_TRUE(allocateMessageBuffer(16384));
    settings.TEMPPATH = "OUT/";
    test::makeDirs(dir.file("OUT"));
    addZone(1, "");
    SetPrimary(kOwn);
    area_ = findOrAddArea("TEST");
    area_->board = 1;
    addNodeToArea(kNodeA, area_);
    addNodeToArea(kNodeB, area_);
  }


  // Enters a message the way BBS software does, with the project's outside writer.
  void post(const Post& p) {
    std::vector<std::string> args = {test::sourcePath("tools/bbs_post.py"), dir.path(),
                                     "--board", std::to_string(p.board),
                                     "--from", "Joe Sysop", "--to", "All",
                                     "--subject", p.subject, "--body", p.body,
                                     "--date", p.date, "--address", "1:234/5",
                                     "--msgid-serial", "0badcafe"};
    args.insert(args.end(), p.extra.begin(), p.extra.end());
    test::RunResult r = test::runProgram("/usr/bin/python3", args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  // Changes header record bytes as another program would.
  void patchHeader(size_t record, size_t offset, uint8_t value) {
    std::string hdr = readFile(dir.file("MSGHDR.BBS"));
    hdr[record * kHeaderSize + offset] = static_cast<char>(value);
    writeFile(dir.file("MSGHDR.BBS"), hdr);
  }
  uint8_t headerByte(size_t record, size_t offset) {
    return static_cast<uint8_t>(readFile(dir.file("MSGHDR.BBS"))[record * kHeaderSize + offset]);
  }
  void writeEchomailList(const std::vector<uint16_t>& words, bool oddByte = false) {
    std::string s;
    for (uint16_t w : words) test::put16(s, w);
    if (oddByte) s += '\x07';
    writeFile(dir.file("ECHOMAIL.BBS"), s);
  }

  // The start of a run as far as the scan and tossing need it.
  void startRun() {
    startMessageBase();
    startDupeDatabase();
    startOutboundPackets();
    for (auto& n : tables.nodes) n->flags = 0, n->packetSlot = 0;
    for (auto& a : tables.areas) a->dupeArea = 0;
    openMessageBase();
    loadDupeDatabase();
  }

  // One run of the phases the scan needs, its console output returned.
  std::string scan() {
    startRun();
    ::testing::internal::CaptureStdout();
    scanOutbound();
    std::fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();
    closeAllPackets();
    closeDupeDatabase();
    closeMessageBase();
    return out;
  }

  // The packets written for one node in the last scan.
  PacketContents packetFor(const NetAddress& node) {
    NodeRecord* n = findNode(node);
    if (n == nullptr || (n->flags & kMailWritten) == 0) return {};
    return readPacketFile(dir.file("OUT/" + n->packetName));
  }

  AreaRecord* area_ = nullptr;
};

const std::string kPosted =
    "\x01MSGID: 1:234/5 0badcafe\r\x01" "CHRS: CP437 2\r\x01TZUTC: 0000\r\r"
    "First line\rSecond line\r--- BBSEdit/LNX 2.4\r"
    " * Origin: A BBS on the test network (1:234/5)\r";

TEST_F(ExportScanTest, LocalMessageGoesToEveryNodeOnceAndIsMarkedSent) {
  post({.extra = {"--no-echomail-bbs"}});
  std::string out = scan();
  EXPECT_EQ(out,
            "Scanning message base for outbound messages\r\n0\r"
            "\r 1: TEST 1:234/10 1:234/11 \r\n\r\n");
  for (const NetAddress& node : {kNodeA, kNodeB}) {
    PacketContents p = packetFor(node);
    ASSERT_EQ(p.messages.size(), 1u) << node.node;
    EXPECT_TRUE(p.terminated);
    const test::PackedMessage& m = p.messages[0];
    EXPECT_EQ(m.destNode, node.node);
    EXPECT_EQ(m.origNode, 5);
    EXPECT_EQ(m.attribute, 0);
    EXPECT_EQ(m.date, "05 Jan 94  09:03:00");
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.from, "Joe Sysop");
    EXPECT_EQ(m.subject, "Hello");
    EXPECT_EQ(m.text, "AREA:TEST\r" + kPosted + "SEEN-BY: 234/5 10 11\r\x01PATH: 234/5\r");
  }
  EXPECT_EQ(headerByte(0, 24), 0x40) << "waiting bit cleared, local kept";
  EXPECT_EQ(headerByte(0, 25), 0x02) << "sent";
  EXPECT_TRUE(test::exists(dir.file("VORLAN.DUP")));

  std::string again = scan();
  EXPECT_EQ(again, "Scanning message base for outbound messages\r\n0\r\r\n");
  EXPECT_EQ(packetFor(kNodeA).messages.size(), 0u);
}

TEST_F(ExportScanTest, EmptyBaseWithoutListLooksAtNoRecord) {
  EXPECT_EQ(scan(), "Scanning message base for outbound messages\r\n\r\n");
}

TEST_F(ExportScanTest, ListModeReportsEachListedRecordAndDeletesTheList) {
  post({});
  post({.subject = "Second", .extra = {}});
  // Record 1 twice, a record past the end, an odd trailing byte.
  writeEchomailList({1, 1, 9, 0}, true);
  std::string out = scan();
  EXPECT_EQ(out,
            "Using ECHOMAIL.BBS to scan outbound messages\r\n"
            "\r 2: TEST 1:234/10 1:234/11 \r\n"
            "\r 2: (already sent)\r\n"
            "\rRecord #9: record number out of range\r\n"
            "\r 1: TEST 1:234/10 1:234/11 \r\n"
            "\r\n");
  EXPECT_FALSE(test::exists(dir.file("ECHOMAIL.BBS")));
  EXPECT_EQ(packetFor(kNodeA).messages.size(), 2u);
  EXPECT_EQ(packetFor(kNodeA).messages[0].subject, "Second");
}

struct SkipCase {
  const char* name;
  uint8_t messageAttributes, netAttributes;
  const char* reason;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class SkipReasonTest : public ExportScanTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipReasonTest, ListModeNamesTheReasonFullScanStaysSilent) {
  const SkipCase& c = GetParam();
  post({});
  patchHeader(0, 24, c.messageAttributes);
  patchHeader(0, 25, c.netAttributes);
  EXPECT_EQ(scan(), std::string("Using ECHOMAIL.BBS to scan outbound messages\r\n\r 1: ") +
                        c.reason + "\r\n\r\n");
  EXPECT_EQ(scan(), "Scanning message base for outbound messages\r\n0\r\r\n");
  EXPECT_EQ(headerByte(0, 24), c.messageAttributes) << "left as it was";
  EXPECT_EQ(headerByte(0, 25), c.netAttributes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipReasonTest,
    ::testing::Values(SkipCase{"deleted", 0x61, 0x00, "(deleted)"},
                      SkipCase{"deleted_and_sent", 0x61, 0x02, "(deleted)"},
                      SkipCase{"sent", 0x60, 0x02, "(already sent)"},
                      SkipCase{"waiting_not_local", 0x20, 0x00, "(not a local message)"},
                      SkipCase{"neither", 0x00, 0x00, "(not a local message)"},
                      SkipCase{"local_not_waiting", 0x40, 0x00, "(not an echomail message)"}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return info.param.name; });

TEST_F(ExportScanTest, MessagesThatCannotGoNowStayWaiting) {
  post({.board = 9, .extra = {}});                  // no area for board 9
  post({.board = 2, .extra = {}});                  // area without nodes
  findOrAddArea("EMPTY")->board = 2;
  std::string out = scan();
  EXPECT_EQ(out,
            "Using ECHOMAIL.BBS to scan outbound messages\r\n"
            "\r 1: (No area listed for board #9)"
            "\r 2: EMPTY \r\n\r\n");
  EXPECT_EQ(headerByte(0, 24), 0x60);
  EXPECT_EQ(headerByte(1, 24), 0x60);
  EXPECT_EQ(headerByte(1, 25), 0x00);
}

TEST_F(ExportScanTest, MessageTooLargeStaysWaiting) {
  post({.body = std::string(3000, 'x'), .extra = {}});
  settings.MSGBUFSIZE = 2048;
  // Logged every time, with its size: it never leaves by itself.
  const std::string logged = "Local message #1 for TEST is too large (3122 bytes), not exported";
  for (int run = 0; run < 2; ++run) {
    writeEchomailList({0});
    EXPECT_EQ(scan(),
              "Using ECHOMAIL.BBS to scan outbound messages\r\n"
              "\r 1: TEST (message too large)\r\n" + logged + "\r\n\a\a\a\r\n\r\n");
  }
  const std::string log = test::readFile("VORLAN.LOG");
  EXPECT_EQ(log.size(), 2 * (21 + logged.size() + 2)) << log;
  EXPECT_NE(log.find("  " + logged + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(headerByte(0, 24), 0x60);
}

TEST_F(ExportScanTest, BufferBelowTheReserveExportsNothingAndNeverOverflows) {
  post({.body = "short", .extra = {}});
  for (uint16_t size : {0, 1, 200, 511}) {
    settings.MSGBUFSIZE = size;
    writeEchomailList({0});
    const std::string out = scan();
    EXPECT_EQ(out.substr(0, 77),
              "Using ECHOMAIL.BBS to scan outbound messages\r\n"
              "\r 1: TEST (message too large)\r\n")
        << size;
    EXPECT_NE(out.find("Local message #1 for TEST is too large ("), std::string::npos) << out;
  }
  EXPECT_EQ(headerByte(0, 24), 0x60);
}

TEST_F(ExportScanTest, BlocksPastTheEndOfTheTextFileAreReportedNotRead) {
  post({});
  post({.subject = "Second", .extra = {}});
  patchHeader(0, 10, 200);  // blockCount of record 0 runs far past MSGTXT.BBS
  patchHeader(1, 8, 0xFF);  // startBlock of record 1 beyond it
  patchHeader(1, 9, 0xFF);
  EXPECT_EQ(scan(),
            "Using ECHOMAIL.BBS to scan outbound messages\r\n"
            "\r 1: TEST (text missing from MSGTXT.BBS)\r\n"
            "\r 2: TEST (text missing from MSGTXT.BBS)\r\n\r\n");
  EXPECT_EQ(headerByte(0, 24), 0x60);
}

TEST_F(ExportScanTest, NoTearNoOriginIsReportedAndCompleted) {
  post({.extra = {"--no-tear", "--no-origin"}});
  settings.PIDKLUDGE = true;
  settings.RETEAR = true;
  EXPECT_EQ(scan(),
            "Using ECHOMAIL.BBS to scan outbound messages\r\n"
            "\r 1: TEST (no tear line) (no origin line) 1:234/10 1:234/11 \r\n\r\n");
  const std::string text = packetFor(kNodeB).messages.at(0).text;
  EXPECT_EQ(text,
            "AREA:TEST\r\x01PID: Vorlan 1.0b12\r\x01MSGID: 1:234/5 0badcafe\r\x01"
            "CHRS: CP437 2\r\x01TZUTC: 0000\r\rFirst line\rSecond line\r"
            "--- Vorlan 1.0b12\r * Origin: (1:234/5)\r"
            "SEEN-BY: 234/5 10 11\r\x01PATH: 234/5\r");
}

TEST_F(ExportScanTest, CopyAlreadyInTheDupeDatabaseIsMarkedSentButNotSent) {
  // Same date, names and subject: the same message for the database.
  post({.extra = {"--no-echomail-bbs"}});
  post({.body = "other text", .extra = {"--no-echomail-bbs"}});
  EXPECT_EQ(scan(),
            "Scanning message base for outbound messages\r\n0\r"
            "\r 1: TEST 1:234/10 1:234/11 \r\n"
            "\r 2: TEST (duplicate message) \r\n\r\n");
  EXPECT_EQ(packetFor(kNodeA).messages.size(), 1u);
  EXPECT_EQ(headerByte(1, 24), 0x40);
  EXPECT_EQ(headerByte(1, 25), 0x02);
}

TEST_F(ExportScanTest, PrivateMessageKeepsItsFtsPrivateBit) {
  post({.extra = {"--private"}});
  scan();
  EXPECT_EQ(packetFor(kNodeA).messages.at(0).attribute, 1);
  EXPECT_EQ(headerByte(0, 24), 0x48);
}

TEST_F(ExportScanTest, EmbeddedNulEndsTheText) {
  post({.body = "kept\nlost", .extra = {}});
  std::string txt = readFile(dir.file("MSGTXT.BBS"));
  size_t at = txt.find("lost");
  ASSERT_NE(at, std::string::npos);
  txt[at] = '\0';
  writeFile(dir.file("MSGTXT.BBS"), txt);
  EXPECT_EQ(scan(),
            "Using ECHOMAIL.BBS to scan outbound messages\r\n"
            "\r 1: TEST (no tear line) (no origin line) 1:234/10 1:234/11 \r\n\r\n");
  const std::string text = packetFor(kNodeA).messages.at(0).text;
  EXPECT_EQ(text.find("ost"), std::string::npos);
  EXPECT_NE(text.find("kept\r--- \r * Origin: (1:234/5)\rSEEN-BY: 234/5 10 11\r"),
            std::string::npos)
      << text;
}

// The exported message coming back from a downlink, as that node would pack
// it: the same date, names, subject and text, in a type 2+ packet to us.
std::string packetFromDownlink(const test::PackedMessage& m, const NetAddress& from) {
  std::string p;
  test::put16(p, from.node);
  test::put16(p, kOwn.node);
  for (uint16_t w : {1994, 0, 5, 9, 3, 0, 0, 2}) test::put16(p, w);
  test::put16(p, from.net);
  test::put16(p, kOwn.net);
  p += '\xFF';
  p += '\0';
  p.append(8, '\0');
  test::put16(p, from.zone);
  test::put16(p, kOwn.zone);
  test::put16(p, 0);
  test::put16(p, 0x0100);
  p += '\0';
  p += '\0';
  test::put16(p, 0x0001);
  test::put16(p, from.zone);
  test::put16(p, kOwn.zone);
  test::put16(p, 0);
  test::put16(p, 0);
  p.append(4, '\0');
  for (uint16_t w : std::initializer_list<uint16_t>{2, from.node, kOwn.node, from.net, kOwn.net, 0, 0}) {
    test::put16(p, w);
  }
  for (const std::string* s : {&m.date, &m.to, &m.from, &m.subject, &m.text}) {
    p += *s;
    p += '\0';
  }
  test::put16(p, 0);
  return p;
}

TEST_F(ExportScanTest, CopyArrivingLaterFromADownlinkIsADuplicate) {
  post({.extra = {"--no-echomail-bbs"}});
  scan();
  const test::PackedMessage sent = packetFor(kNodeA).messages.at(0);
  writeFile(dir.file("0000abcd.pkt"), packetFromDownlink(sent, kNodeA));
  settings.DUPPATH = "DUP/";
  test::makeDirs(dir.file("DUP"));
  startRun();
  ::testing::internal::CaptureStdout();
  tossPacket("", "0000abcd.pkt");
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  closeAllPackets();
  closeDupeDatabase();
  closeMessageBase();
  EXPECT_EQ(readFile(dir.file("MSGHDR.BBS")).size(), kHeaderSize) << "not stored again\n" << out;
  EXPECT_EQ((findNode(kNodeB)->flags & kMailWritten), 0) << "not forwarded again";
  EXPECT_EQ(test::listDir(dir.file("DUP")).size(), 1u) << out;
}

// A base written by a real message editor: lower-case file names, texts that
// end with a NUL in the last record, ECHOMAIL.BBS of 0-based header slots.
TEST_F(ExportScanTest, EditorWrittenBaseIsExportedWithoutNulsInThePackets) {
  const std::string fixture = test::sourcePath("tests/fixtures/hudson-editor");
  for (const char* f : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs",
                        "msgtxt.bbs", "echomail.bbs"}) {
    writeFile(dir.file(f), readFile(fixture + "/" + f));
  }
  resetTables();
  const NetAddress own{2, 250, 1, 0, ""};
  const NetAddress node{2, 250, 20, 0, ""};
  addZone(2, "");
  SetPrimary(own);
  for (auto [tag, board] : {std::pair{"ONE", 1}, {"THREE", 3}, {"SEVEN", 7}}) {
    AreaRecord* a = findOrAddArea(tag);
    a->board = static_cast<uint16_t>(board);
    addNodeToArea(node, a);
  }
  settings.PIDKLUDGE = true;
  EXPECT_EQ(scan(),
            "Using ECHOMAIL.BBS to scan outbound messages\r\n"
            "\r 1: ONE 2:250/20 \r\n\r 2: ONE 2:250/20 \r\n"
            "\r 3: THREE 2:250/20 \r\n\r 4: SEVEN 2:250/20 \r\n\r\n");
  EXPECT_FALSE(test::exists(dir.file("echomail.bbs")));
  PacketContents p = packetFor(node);
  ASSERT_EQ(p.messages.size(), 4u);
  EXPECT_TRUE(p.terminated) << "a NUL inside a text would have split a message";
  const std::vector<std::string> subjects = {"Short test message", "A longer message",
                                             "Private note", ""};
  for (size_t i = 0; i < 4; ++i) {
    const test::PackedMessage& m = p.messages[i];
    EXPECT_EQ(m.subject, subjects[i]);
    EXPECT_EQ(m.date, i == 0 ? "22 Dec 26  14:13:00" : "22 Dec 26  14:14:00");
    EXPECT_EQ(m.attribute, i == 2 ? 1 : 0);
    const std::string areaLine = "AREA:" + std::string(i < 2 ? "ONE" : i == 2 ? "THREE" : "SEVEN") + "\r";
    EXPECT_EQ(m.text.rfind(areaLine + "\x01PID: Vorlan 1.0b12\r\x01MSGID: 2:250/1 6b2a85", 0), 0u)
        << i;
    const std::string tail = "--- GoldED+/LNX 1.1.5-b20250401\r"
                             " * Origin: Hudson fixture test system (2:250/1)\r"
                             "SEEN-BY: 250/1 20\r\x01PATH: 250/1\r";
    ASSERT_GE(m.text.size(), tail.size());
    EXPECT_EQ(m.text.substr(m.text.size() - tail.size()), tail) << i;
  }
  EXPECT_EQ(p.messages[1].text.size(), std::string("AREA:ONE\r").size() + 20 + 1092 +
                                           std::string("SEEN-BY: 250/1 20\r\x01PATH: 250/1\r").size());
  for (size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(static_cast<uint8_t>(readFile(dir.file("msghdr.bbs"))[r * kHeaderSize + 25]), 0x02);
  }
}

}  // namespace
}  // namespace vorlan
