/*
 * Runs scanOutboundAttaches over scratch mail and outbound directories and checks what becomes of
 * the messages, the bundle files and the node records. A test calls setUp, lays down its files and
 * then scans. The scan works in two passes that the tests tell apart: the stored messages are
 * judged first, and nodes left without kAttachExists then have their old bundles emptied and
 * thinned out. Results are read from the disk, the console text, the log and the node's bundleName
 * and flags.
 */
#include "outbound/netmail_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/text_fields.h"
#include "outbound/outbound_paths.h"
#include "outbound/outbound_test_fixture.h"
#include "platform/fault.h"

namespace vorlan {
namespace {

using test::exists;
using test::kAttachAreas;
using test::kAttachControl;
using test::readFile;
using test::writeFile;

constexpr uint16_t kUnsent = 0x0191;  // private, file attached, kill/sent, local
constexpr uint16_t kSent = kUnsent | 0x0008;

class NetmailScanTest : public test::OutboundTest {
 protected:
  // The outbound directory as this system writes it into a subject.
  std::string bundleSubjectDir() const {
    // scanMessage compares this part of the subject with the upper-cased outboundDirectory as
    // whole strings, so domain, zone and separator must all agree: zone 1 gives .001, and the
    // slash fits an ARCHIVEPATH written with slashes.
    return upperCased(settings.ARCHIVEPATH) + "FIDONET.001/";
  }

  // A stored message as the attach writer (or someone else) left it.
  void writeAttach(int number, const std::string& subject, uint16_t attribute,
                   const std::string& from = "ArcMail", uint16_t origNode = 1,
                   size_t length = kStoredHeaderSize + 60) {
    StoredMessageHeader h;
    h.fromUserName = from;
    h.toUserName = "Sysop";
    h.subject = subject;
    h.dateTime = "03 Jun 24  10:00:00";
    h.destZone = 1;
    h.destNet = 100;
    h.destNode = 2;
    h.origZone = 1;
    h.origNet = 100;
    h.origNode = origNode;
    h.attribute = attribute;
    unsigned char bytes[kStoredHeaderSize];
    encodeStoredHeader(h, bytes);
    std::string data(reinterpret_cast<const char*>(bytes), sizeof bytes);
    data += "\001FLAGS TFS\r\001INTL 1:100/2 1:100/1\r";
    // Pads with zero bytes or cuts the file to the wanted size. The scan drops a message with
    // fewer than kStoredHeaderSize + 5 bytes, so a length of 194 ends one byte short of being
    // looked at.
    data.resize(length, '\0');
    writeFile(mail(std::to_string(number) + ".MSG"), data);
  }

  std::string scan() {
    return console([] { scanOutboundAttaches(); });
  }
};

TEST_F(NetmailScanTest, UnsentAttachMarksTheBundleWaiting) {
  setUp(kAttachControl, kAttachAreas);
  test::makeDirs(bundleDir());
  writeFile(bundleDir() + "0000ffff.MO2", "waiting");
  writeFile(bundleDir() + "0000ffff.SU1", "old");
  writeAttach(1, bundleSubjectDir() + "0000FFFF.MO2", kUnsent);
  const std::string out = scan();

  NodeRecord& n = node("1:100/2");
  EXPECT_EQ(n.bundleName, "0000FFFF.MO2");
  EXPECT_EQ(n.flags, kReuseBundle | kAttachExists);
  EXPECT_EQ(readFile(bundleDir() + "0000ffff.MO2"), "waiting");
  // kAttachExists keeps the directory pass away from this node, so even another day's bundle
  // survives with its contents.
  EXPECT_EQ(readFile(bundleDir() + "0000ffff.SU1"), "old");
  EXPECT_TRUE(exists(mail("1.MSG")));
  EXPECT_EQ(out, "\r\nScanning netmail directory for outbound file attaches...\r\n\r" +
                     settings.MAILPATH + "1.MSG to 1:100/2@fidonet\r\n\r\n")
      << out;
  EXPECT_EQ(netmailNumber, 1);
}

TEST_F(NetmailScanTest, SentAttachIsFinishedOff) {
  setUp(kAttachControl, kAttachAreas);
  test::makeDirs(bundleDir());
  writeFile(bundleDir() + "0000ffff.MO2", "sent by the mailer");
  const std::string subject = bundleSubjectDir() + "0000FFFF.MO2";
  writeAttach(1, subject, kSent);
  const std::string out = scan();

  EXPECT_FALSE(exists(mail("1.MSG")));
  EXPECT_EQ(readFile(bundleDir() + "0000ffff.MO2"), "");
  EXPECT_NE(out.find("1.MSG to 1:100/2@fidonet (" + subject + " truncated)\r\n"),
            std::string::npos)
      << out;
  // The directory pass then keeps it as today's newest bundle.
  NodeRecord& n = node("1:100/2");
  // Lower case shows that the name came from the directory listing; one taken from the subject
  // would be in capitals. The sent branch returns before it sets a flag.
  EXPECT_EQ(n.bundleName, "0000ffff.MO2");
  EXPECT_EQ(n.flags, 0);
}

// MO1 is kept first, then deleted when MO3 proves newer by name. MO3 is emptied because no unsent
// attach has marked the node, and SU7 goes because its day code is not today's. The prefixes are
// own node minus destination node in 16 bits: 1 - 2 gives ffff, 1 - 3 gives fffe.
TEST_F(NetmailScanTest, DirectoryPassOnAMonday) {
  setUp(kAttachControl, kAttachAreas);
  test::makeDirs(bundleDir());
  writeFile(bundleDir() + "0000ffff.MO1", "");
  writeFile(bundleDir() + "0000ffff.MO3", "not sent yet, attach lost");
  writeFile(bundleDir() + "0000ffff.SU7", "");
  writeFile(bundleDir() + "0000fffe.MO5", "another node's");
  const std::string out = scan();

  EXPECT_NE(out.find("Truncating old archive " + settings.ARCHIVEPATH +
                     "fidonet.001/0000ffff.MO3\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(test::listDir(bundleDir()),
            (std::vector<std::string>{"0000fffe.MO5", "0000ffff.MO3"}));
  EXPECT_EQ(readFile(bundleDir() + "0000ffff.MO3"), "");
  EXPECT_EQ(node("1:100/2").bundleName, "0000ffff.MO3");
  // 1:100/3 owns 0000fffe: today's only bundle, emptied and kept.
  EXPECT_EQ(node("1:100/3").bundleName, "0000fffe.MO5");
  EXPECT_EQ(readFile(bundleDir() + "0000fffe.MO5"), "");
}

TEST_F(NetmailScanTest, AttachOutsideTheOutboundDirectoryIsNotReused) {
  setUp(kAttachControl, kAttachAreas);
  test::makeDirs(bundleDir());
  writeFile(bundleDir() + "0000ffff.SU1", "");
  writeAttach(1, "C:\\OTHER\\0000FFFF.MO2", kUnsent);
  const std::string out = scan();
  NodeRecord& n = node("1:100/2");
  // The name is a valid bundle name of 1:100/2, so it is stored although the directory is foreign.
  // Without the flags the directory pass still runs, but it finds none of today's bundles, so
  // bundleName stays as the subject gave it.
  EXPECT_EQ(n.bundleName, "0000FFFF.MO2");
  EXPECT_EQ(n.flags, 0);
  EXPECT_NE(out.find("1.MSG to 1:100/2@fidonet (not from VORLAN)\r\n"), std::string::npos) << out;
  EXPECT_FALSE(exists(bundleDir() + "0000ffff.SU1"));  // the directory pass ran
}

TEST_F(NetmailScanTest, NamesThatAreNoBundleOfTheNodeAreNotTakenOver) {
  struct Case {
    const char* name;
    const char* console;
  } cases[] = {
      {"1ACF73CB.PKT", " (1ACF73CB.PKT)\r\n"},
      {"0000FFFE.MO2", " (not from VORLAN)\r\n"},  // 1:100/3's bundle
      {"USERS.BBS", " (not from VORLAN)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(kAttachControl, kAttachAreas, c.name);
    writeAttach(1, bundleSubjectDir() + c.name, kUnsent);
    const std::string out = scan();
    EXPECT_NE(out.find("1.MSG to 1:100/2@fidonet" + std::string(c.console)), std::string::npos)
        << out;
    // The packet name is handled before the node is looked up and goes into attachedPackets. The
    // other two fail isBundleNameOf: 1:100/2 needs the prefix 0000ffff, and USERS.BBS is not 12
    // characters long.
    EXPECT_EQ(node("1:100/2").bundleName, "");
    EXPECT_EQ(node("1:100/2").flags, 0);
  }
}

TEST_F(NetmailScanTest, MessagesThatAreNotThisSystemsAttachesAreIgnored) {
  struct Case {
    const char* name;
    uint16_t attribute;
    const char* from;
    uint16_t origNode;
    size_t length;
  } cases[] = {
      {"no local bit", kUnsent & ~0x0100, "ArcMail", 1, 250},
      {"foreign origin", kUnsent, "ArcMail", 9, 250},
      {"no file attached", kUnsent & ~0x0010, "ArcMail", 1, 250},
      {"other sender", kUnsent, "Sysop", 1, 250},
      {"190 bytes", kUnsent, "ArcMail", 1, 190},
      {"194 bytes", kUnsent, "ArcMail", 1, 194},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(kAttachControl, kAttachAreas, std::to_string(c.length) + c.from + std::to_string(c.attribute) +
                                std::to_string(c.origNode));
    test::makeDirs(bundleDir());
    writeFile(bundleDir() + "0000ffff.MO2", "bundle");
    // With the sent bit added, a message that slipped through the checks would be deleted and its
    // bundle reported as truncated, so a failing check shows up in the asserts below.
    writeAttach(1, bundleSubjectDir() + "0000FFFF.MO2", c.attribute | 0x0008, c.from, c.origNode,
                c.length);
    const std::string out = scan();
    EXPECT_EQ(out.find(" to "), std::string::npos) << out;
    EXPECT_TRUE(exists(mail("1.MSG")));
    EXPECT_EQ(node("1:100/2").flags, 0);
    // Not finished off: the directory pass only emptied it.
    EXPECT_TRUE(exists(bundleDir() + "0000ffff.MO2"));
  }
}

// isOwnAttachPath turns both subjects down. 0000FFFF.OUT sits in the right directory with the
// right prefix, yet ends in T where a bundle name has a digit. scanMessage then returns before it
// deletes the message or cuts the file.
TEST_F(NetmailScanTest, SentAttachOfAnotherFileIsLeftAlone) {
  struct Case {
    const char* name;
    std::string subject;  // relative to the scratch root, upper-cased
  } cases[] = {
      {"outside the outbound tree", "USERS.BBS"},
      {"not a bundle in the outbound directory", "OUT/FIDONET.001/0000FFFF.OUT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(kAttachControl, kAttachAreas, std::string("case") + std::to_string(&c - cases));
    test::makeDirs(bundleDir());
    // Drops the last four characters, the closing "out/" of ARCHIVEPATH, since the second subject
    // brings its own OUT/.
    const std::string root = settings.ARCHIVEPATH.substr(0, settings.ARCHIVEPATH.size() - 4);
    const std::string subject = upperCased(root) + c.subject;
    ASSERT_TRUE(platform::writeWholeFile(subject, "precious") == 0) << subject;
    writeAttach(1, subject, kSent);
    scan();
    std::string data;
    EXPECT_EQ(platform::readWholeFile(subject, &data), 0);
    EXPECT_EQ(data, "precious");
    EXPECT_TRUE(exists(mail("1.MSG")));
    const std::string log = readFile(dir_.file("VORLAN.LOG"));
    EXPECT_NE(log.find("Sent attach " + settings.MAILPATH + "1.MSG names " + subject +
                       ", not a VORLAN bundle: left alone"),
              std::string::npos)
        << log;
  }
}

// ARCHIVEPATH itself is not the node's outbound directory, so isOwnAttachPath goes on to its
// second rule, which accepts eight hexadecimal digits and .PKT there.
TEST_F(NetmailScanTest, SentLoosePacketIsTruncated) {
  setUp(kAttachControl, kAttachAreas);
  writeFile(outPath("1acf73cb.pkt"), "packet");
  writeAttach(1, upperCased(settings.ARCHIVEPATH) + "1ACF73CB.PKT", kSent);
  scan();
  EXPECT_EQ(readFile(outPath("1acf73cb.pkt")), "");
  EXPECT_FALSE(exists(mail("1.MSG")));
}

#ifdef VORLAN_FAULT_INJECTION
// MO1 is skipped before it is truncated or counted as kept, so it keeps its contents and is not
// deleted when MO2 becomes the kept bundle. Had it opened, it would have been removed as the older
// one.
TEST_F(NetmailScanTest, BundleThatCannotBeOpenedIsPassedOverOnce) {
  setUp(kAttachControl, kAttachAreas);
  test::makeDirs(bundleDir());
  writeFile(bundleDir() + "0000ffff.MO1", "first");
  writeFile(bundleDir() + "0000ffff.MO2", "second");
  // No *.MSG in MAILPATH, so the first open is that of 0000ffff.MO1.
  setenv("VORLAN_FAULT", "1:5:o", 1);
  platform::resetFaultInjectionForTesting();
  const std::string out = scan();
  unsetenv("VORLAN_FAULT");
  platform::resetFaultInjectionForTesting();
  EXPECT_EQ(readFile(bundleDir() + "0000ffff.MO1"), "first");
  EXPECT_EQ(readFile(bundleDir() + "0000ffff.MO2"), "");
  EXPECT_EQ(node("1:100/2").bundleName, "0000ffff.MO2");
  const std::string log = readFile(dir_.file("VORLAN.LOG"));
  EXPECT_NE(log.find("Can't open old archive " + settings.ARCHIVEPATH +
                     "fidonet.001/0000ffff.MO1 (error 5), left as it is"),
            std::string::npos)
      << log;
}
#endif

}  // namespace
}  // namespace vorlan
