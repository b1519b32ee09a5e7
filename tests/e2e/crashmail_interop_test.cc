// A packet written by forwardMessage, tossed by an outside tosser (Debian's
// crashmail) into a *.MSG area of its own: the message must arrive whole, with
// the SEEN-BY and PATH lines we built. crashmail reads the 2+ header form
// correctly, so the packet is written in that form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/current_message.h"
#include "config/address_parser.h"
#include "config/settings.h"
#include "config/tables.h"
#include "outbound/forwarding.h"
#include "outbound/packet_slots.h"
#include "support/message_layout.h"
#include "support/module_test.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

const char* const kCrashmail = "/usr/bin/crashmail";

// Fills the global CurrentMessage by hand with what forwardMessage reads; the message buffer must
// be allocated first. Offsets count from the start of that buffer: "AREA:INTEROP" is 12
// characters, so the body begins 13 after the area line. The order matters: findTearAndOrigin
// comes before the search for SEEN-BY, which starts at the origin line, and PATH is searched from
// SEEN-BY on.
void loadEchomail(const std::string& text) {
  const uint16_t areaLine = test::layOutMessage("Joe Sysop", "Interop", text);
  CurrentMessage.areaLineOffset = areaLine;
  CurrentMessage.bodyOffset = static_cast<uint16_t>(areaLine + text.find('\r') + 1);
  CurrentMessage.origAddress = parseAddress("1:100/5", NetAddress());
  findTearAndOrigin();
  CurrentMessage.seenByOffset = findLine(CurrentMessage.originOffset, "SEEN-BY:");
  CurrentMessage.pathOffset = findLine(CurrentMessage.seenByOffset, "\x01PATH:");
}

// Configures crashmail as 1:100/7 with our side, 1:100/1, as its only node. IMPORTSEENBY keeps the
// SEEN-BY lines in the stored message, without which the test could not compare them. Mail it
// refuses goes to the BAD area, which must stay empty.
std::string prefs(const std::string& d) {
  return "SYSOP \"Test Sysop\"\n"
         "LOGFILE \"" + d + "/crashmail.log\"\n"
         "LOGLEVEL 6\n"
         "DUPEFILE \"" + d + "/crashmail.dupes\" 200\n"
         "DUPEMODE IGNORE\n"
         "DEFAULTZONE 1\n"
         "INBOUND \"" + d + "/inb\"\n"
         "OUTBOUND \"" + d + "/outb\"\n"
         "TEMPDIR \"" + d + "/tmp\"\n"
         "CREATEPKTDIR \"" + d + "/tmp\"\n"
         "PACKETDIR \"" + d + "/outb\"\n"
         "STATSFILE \"" + d + "/crashmail.stats\"\n"
         "IMPORTSEENBY\n"
         "AKA 1:100/7.0\n"
         "DOMAIN \"fidonet\"\n"
         "NODE 1:100/1.0 \"\" \"\"\n"
         "NETMAIL \"NETMAIL\" 1:100/7.0 MSG \"" + d + "/netmail\"\n"
         "AREA \"BAD\" 1:100/7.0 MSG \"" + d + "/bad\"\n"
         "AREA \"INTEROP\" 1:100/7.0 MSG \"" + d + "/interop\"\n"
         "EXPORT 1:100/1.0\n";
}

using CrashmailInteropTest = test::ModuleTest;

TEST_F(CrashmailInteropTest, TossesOurForwardedMessageWithSeenByAndPathIntact) {
  if (!test::exists(kCrashmail)) GTEST_SKIP() << "crashmail is not installed";
  test::TempDir dir;
  const std::string d = dir.path();
  for (const char* sub : {"inb", "outb", "tmp", "netmail", "bad", "interop", "ours"}) {
    test::makeDirs(d + "/" + sub);
  }
  test::writeFile(d + "/crashmail.prefs", prefs(d));

  settings.TEMPPATH = d + "/ours/";
  ASSERT_TRUE(allocateMessageBuffer(settings.MSGBUFSIZE));
  // We are 1:100/1. The message comes from 1:100/5, and 1:100/7 is the link whose packet is handed
  // to crashmail.
  SetPrimary(parseAddress("1:100/1", NetAddress()));
  AreaRecord* area = findOrAddArea("INTEROP");
  addNodeToArea(parseAddress("1:100/7", NetAddress()), area);
  addNodeToArea(parseAddress("1:100/5", NetAddress()), area);

  // The SEEN-BY line is unsorted and names 100/3 twice on purpose, so that sorting and merging
  // show in the result.
  loadEchomail("AREA:INTEROP\r\x01MSGID: 1:100/5 0badcafe\rHello from the other side.\r"
               "--- Editor 1.0\r * Origin: Somewhere (1:100/5)\r"
               "SEEN-BY: 100/5 3 100/3 99/1\r\x01PATH: 99/1 100/5\r");
  forwardMessage(*area, false);
  // Must come before the packet is copied, so that the finished file is read.
  closeAllPackets();
  NodeRecord* node = findNode(parseAddress("1:100/7", NetAddress()));
  ASSERT_NE(node, nullptr);
  // The packet name is used only once this flag confirms that a packet was made for the node.
  ASSERT_TRUE(node->flags & kPacketCreated);
  test::writeFile(d + "/inb/" + node->packetName,
                  test::readFile(d + "/ours/" + node->packetName));

  test::RunResult r =
      test::runProgram(kCrashmail, {"SETTINGS", d + "/crashmail.prefs", "TOSS"}, d);
  // The log is read before the exit code is checked, so that a failure can show it.
  const std::string log = test::exists(d + "/crashmail.log") ? test::readFile(d + "/crashmail.log") : "";
  ASSERT_EQ(r.exitCode, 0) << r.output << log;

  std::string found;
  for (const std::string& name : test::listDir(d + "/interop")) {
    // In a *.MSG area 1.msg customarily holds the high-water mark, so any other message is
    // preferred and 1.msg is taken only when nothing else is there. The size test keeps the
    // subtraction from wrapping on short names.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".msg" && name != "1.msg") {
      found = test::readFile(d + "/interop/" + name);
    }
  }
  if (found.empty()) {
    for (const std::string& name : test::listDir(d + "/interop")) {
      if (name == "1.msg") found = test::readFile(d + "/interop/" + name);
    }
  }
  ASSERT_FALSE(found.empty()) << r.output << log;
  EXPECT_TRUE(test::listDir(d + "/bad").empty()) << log;
  // A stored message has a 190-byte header, with sender, recipient and subject at 0, 36 and 72,
  // and the text after it. The check makes sure there is text to look at.
  ASSERT_GT(found.size(), 190u);
  EXPECT_EQ(found.substr(0, 9), "Joe Sysop");
  EXPECT_EQ(found.substr(36, 3), "All");
  EXPECT_EQ(found.substr(72, 7), "Interop");
  const std::string text = found.substr(190);
  EXPECT_NE(text.find("Hello from the other side.\r"), std::string::npos) << text;
  EXPECT_NE(text.find(" * Origin: Somewhere (1:100/5)\r"), std::string::npos) << text;
  // From "100/5 3 100/3 99/1" the nets are put in order, the second 100/3 is dropped, and 1 (our
  // address) and 7 (the receiver) are added.
  EXPECT_NE(text.find("SEEN-BY: 99/1 100/1 3 5 7\r"), std::string::npos) << text;
  // A tosser adds itself to the PATH it imports: ours stands in front, whole.
  EXPECT_NE(text.find("\x01PATH: 99/1 100/5 1 7\r"), std::string::npos) << text;
}

}  // namespace
}  // namespace vorlan
