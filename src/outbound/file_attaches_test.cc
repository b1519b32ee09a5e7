/*
 * Drives finishOutbound from a node with a written packet to the files it leaves: the bundle, the
 * stored attach message, the packet in TEMPPATH and the log. Most of the tests set up control and
 * area files, give a node mail, run the end of the program and then compare the node record with
 * the directories. The failure cases replace the archiver or the command interpreter with a
 * program that fails or does not exist. One plain test checks the kludge lines without touching
 * files.
 */
#include "outbound/file_attaches.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/text_fields.h"
#include "outbound/attach_message.h"
#include "outbound/outbound_test_fixture.h"
#include "support/archive_fixtures.h"

namespace vorlan {
namespace {

using test::exists;
using test::kAttachAreas;
using test::kAttachControl;
using test::readFile;
using test::writeFile;

class FileAttachesTest : public test::OutboundTest {
 protected:
  // The text starts after the fixed-size header. Its closing NUL stays in the result, which is why
  // the expected strings add one.
  std::string attachText(const std::string& path) {
    return readFile(path).substr(kStoredHeaderSize);
  }
  std::string finish() {
    return console([] { finishOutbound(); });
  }
};

TEST_F(FileAttachesTest, FirstBundleAndItsAttach) {
  setUp(kAttachControl, kAttachAreas);
  options.debugMode = true;
  NodeRecord& n = node("1:100/2");
  giveMail(n);
  const std::string packet = n.packetName;
  const std::string out = finish();
  options.debugMode = false;

  // The name is own net minus the node's net and own node minus the node's node: 100 - 100 gives
  // 0000, and 1 - 2 wraps to ffff. MO is the Monday of the fixture's date, 3 June 2024, and 0 is
  // the first number.
  const std::string bundle = bundleDir() + "0000ffff.MO0";
  EXPECT_EQ(n.bundleName, "0000ffff.MO0");
  EXPECT_NE(out.find("Generating outbound file attaches...\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find(">pkpak -oct -a " + settings.ARCHIVEPATH + "fidonet.001/0000ffff.MO0 " +
                     settings.TEMPPATH + packet + "\r\n"),
            std::string::npos)
      << out;
  ASSERT_TRUE(exists(bundle)) << out;
  EXPECT_EQ(readFile(bundle)[0], '\x1a');  // an ARC archive
  EXPECT_NE(upperCased(test::listArchive(test::Archiver::kArc, bundle)).find(upperCased(packet)),
            std::string::npos);
  // The packet may leave TEMPPATH only because it is in the bundle and the attach naming that
  // bundle was written.
  EXPECT_FALSE(exists(settings.TEMPPATH + packet));

  ASSERT_EQ(test::listDir(mail("")), std::vector<std::string>{"1.MSG"});
  const StoredMessageHeader h = header(mail("1.MSG"));
  EXPECT_EQ(h.fromUserName, "ArcMail");
  EXPECT_EQ(h.toUserName, "Sysop");
  EXPECT_EQ(h.subject, upperCased(settings.ARCHIVEPATH) + "FIDONET.001/0000FFFF.MO0");
  EXPECT_EQ(h.dateTime, "03 Jun 24  14:30:22");
  EXPECT_EQ(h.destZone, 1);
  EXPECT_EQ(h.destNet, 100);
  EXPECT_EQ(h.destNode, 2);
  EXPECT_EQ(h.origNet, 100);
  EXPECT_EQ(h.origNode, 1);
  EXPECT_EQ(h.attribute, 0x0191);
  EXPECT_EQ(attachText(mail("1.MSG")),
            std::string("\001FLAGS TFS\r\001DOMAIN fidonet 1:100/2 fidonet 1:100/1\r"
                        "\001INTL 1:100/2 1:100/1\r") +
                '\0');
  EXPECT_EQ(netmailNumber, 1);
}

// kReuseBundle makes chooseBundleName keep the name, and kAttachExists makes packNode skip
// writeAttachMessage. The message already stored sends both packets, so a second one would offer
// the same bundle twice.
TEST_F(FileAttachesTest, WaitingBundleIsAddedToWithoutASecondAttach) {
  setUp(kAttachControl, kAttachAreas);
  NodeRecord& n = node("1:100/2");
  giveMail(n);
  const std::string first = n.packetName;
  finish();
  // What the netmail scan of the next run records for the unsent attach.
  n.flags |= kReuseBundle | kAttachExists;
  giveMail(n);
  const std::string second = n.packetName;
  // Both packets must be members of one archive, so equal names would make the listing checks
  // below prove nothing.
  ASSERT_NE(first, second);
  finish();

  EXPECT_EQ(n.bundleName, "0000ffff.MO0");
  const std::string listing =
      upperCased(test::listArchive(test::Archiver::kArc, bundleDir() + "0000ffff.MO0"));
  EXPECT_NE(listing.find(upperCased(first)), std::string::npos) << listing;
  EXPECT_NE(listing.find(upperCased(second)), std::string::npos) << listing;
  EXPECT_EQ(test::listDir(mail("")), std::vector<std::string>{"1.MSG"});
}

// A bundle name without kReuseBundle is deleted and its number counted up, here from MO3 to MO4.
TEST_F(FileAttachesTest, SentBundleMakesWayForTheNextNumber) {
  setUp(kAttachControl, kAttachAreas);
  NodeRecord& n = node("1:100/2");
  test::makeDirs(bundleDir());
  writeFile(bundleDir() + "0000ffff.MO3", "");
  n.bundleName = "0000ffff.MO3";  // left by the netmail scan: sent and emptied
  giveMail(n);
  finish();

  EXPECT_FALSE(exists(bundleDir() + "0000ffff.MO3"));
  EXPECT_TRUE(exists(bundleDir() + "0000ffff.MO4"));
  EXPECT_EQ(n.bundleName, "0000ffff.MO4");
  EXPECT_EQ(header(mail("1.MSG")).subject,
            upperCased(settings.ARCHIVEPATH) + "FIDONET.001/0000FFFF.MO4");
}

// When the archiver fails, packNode clears bundleName and kAttachExists and attaches the packet
// itself. With separate directories the packet is copied and the one in TEMPPATH deleted; with one
// directory there is no copy, and deleting would remove the very file the attach names.
TEST_F(FileAttachesTest, FailedArchiverSendsTheLoosePacket) {
  struct Case {
    const char* name;
    bool sameTemp;
  } cases[] = {{"copied to ARCHIVEPATH", false}, {"TEMPPATH is ARCHIVEPATH", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(kAttachControl, kAttachAreas, c.sameTemp ? "same" : "apart");
    settings.DEFAULTARC = "false";  // exits with 1
    if (c.sameTemp) settings.TEMPPATH = settings.ARCHIVEPATH;
    NodeRecord& n = node("1:100/2");
    n.flags |= kReuseBundle | kAttachExists;  // an attach is written all the same
    n.bundleName = "0000ffff.MO1";
    giveMail(n);
    const std::string packet = n.packetName;
    const std::string out = finish();

    EXPECT_NE(out.find("Exitcode = 1 while archiving " + packet + "\r\n"), std::string::npos)
        << out;
    // The archiver's failure must not be followed by a failed copy, which would put another path
    // in the subject.
    EXPECT_EQ(out.find("Error while trying"), std::string::npos) << out;
    EXPECT_TRUE(exists(settings.ARCHIVEPATH + packet));
    EXPECT_FALSE(exists(temp(packet)));
    EXPECT_TRUE(n.bundleName.empty());
    EXPECT_FALSE(n.flags & kAttachExists);
    EXPECT_EQ(header(mail("1.MSG")).subject, upperCased(settings.ARCHIVEPATH + packet));
  }
}

// Error 2 is DOS's "file not found". A program that did not start has no exit code, so the console
// must report the error alone, and the packet still goes out loose.
TEST_F(FileAttachesTest, ArchiverThatCannotStart) {
  setUp(kAttachControl, kAttachAreas);
  NodeRecord& n = node("1:100/2");
  n.packCommand = sharePackCommand("nosucharchiver a");
  giveMail(n);
  const std::string packet = n.packetName;
  const std::string out = finish();
  EXPECT_NE(out.find("Dos error = 2 while archiving " + packet + "\r\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("Exitcode"), std::string::npos) << out;
  EXPECT_TRUE(exists(outPath(packet)));
}

TEST_F(FileAttachesTest, FailedCopyAttachesThePacketWhereItLies) {
  setUp(kAttachControl, kAttachAreas);
  settings.DEFAULTARC = "false";
  // The archiver has already failed, and this makes the COPY command end with a nonzero code too.
  // placeLoosePacket then returns the path in TEMPPATH and leaves copied false, so the packet is
  // not deleted.
  setenv("COMSPEC", "/bin/false", 1);
  NodeRecord& n = node("1:100/2");
  giveMail(n);
  const std::string packet = n.packetName;
  const std::string out = finish();
  EXPECT_NE(out.find("Error while trying to copy \"" + packet + "\" from temporary directory!\r\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(exists(temp(packet)));
  // Not ARCHIVEPATH + packet: that file is not there, and the mail would be lost.
  EXPECT_EQ(header(mail("1.MSG")).subject, upperCased(settings.TEMPPATH + packet));
}

// The bundle is named from the point net address 9999/3, while the message header and the kludges
// keep 2:250/10 with point 3. The sender has no point, so there is no FMPT line.
TEST_F(FileAttachesTest, PointDestinationUsesPointNetAndTopt) {
  setUp("ZONE 2 fidonet\r\nDOMAIN fidonet 2:250/10\r\nPOINTNET 9999\r\n", "1 A 2:250/10.3\r\n");
  NodeRecord& n = node("2:250/10.3");
  giveMail(n);
  finish();
  // 250 - 9999 and 10 - 3, modulo 65536.
  EXPECT_EQ(n.bundleName, "d9eb0007.MO0");
  EXPECT_TRUE(exists(outPath("fidonet.002/d9eb0007.MO0")));
  const StoredMessageHeader h = header(mail("1.MSG"));
  EXPECT_EQ(h.destNet, 250);
  EXPECT_EQ(h.destNode, 10);
  EXPECT_EQ(h.destPoint, 3);
  EXPECT_EQ(h.origPoint, 0);
  EXPECT_EQ(attachText(mail("1.MSG")),
            std::string("\001FLAGS TFS\r\001DOMAIN fidonet 2:250/10.3 fidonet 2:250/10\r"
                        "\001INTL 2:250/10 2:250/10\r\001TOPT 3\r") +
                '\0');
}

// FMPT follows the sender's point and TOPT the destination's, each left out when that point is 0.
// INTL carries no points in either case, while DOMAIN shows them.
TEST(AttachMessageText, PointLinesOnlyForPoints) {
  struct Case {
    NetAddress dest, own;
    const char* expected;
  } cases[] = {
      {{1, 100, 2, 0, "fidonet"}, {2, 5, 1, 7, "othernet"},
       "\001FLAGS TFS\r\001DOMAIN fidonet 1:100/2 othernet 2:5/1.7\r\001INTL 1:100/2 2:5/1\r"
       "\001FMPT 7\r"},
      {{1, 100, 2, 4, "fidonet"}, {1, 100, 1, 9, "fidonet"},
       "\001FLAGS TFS\r\001DOMAIN fidonet 1:100/2.4 fidonet 1:100/1.9\r\001INTL 1:100/2 1:100/1\r"
       "\001FMPT 9\r\001TOPT 4\r"},
  };
  for (const Case& c : cases) {
    // The table's C strings end at their NUL, so the one that belongs to the message text is added
    // here.
    EXPECT_EQ(attachMessageText(c.dest, c.own), std::string(c.expected) + '\0');
  }
}

// The idle node has a waiting bundle and both flags but no mail from this run, so
// generateFileAttaches passes it over. Its bundle, name and flags must come through unchanged.
TEST_F(FileAttachesTest, NodesWithoutMailAreNotTouched) {
  setUp(kAttachControl, kAttachAreas);
  NodeRecord& idle = node("1:100/3");
  test::makeDirs(bundleDir());
  writeFile(bundleDir() + "0000fffe.MO1", "waiting");
  idle.bundleName = "0000fffe.MO1";
  idle.flags |= kReuseBundle | kAttachExists;
  giveMail(node("1:100/2"));
  finish();
  EXPECT_EQ(readFile(bundleDir() + "0000fffe.MO1"), "waiting");
  EXPECT_EQ(idle.bundleName, "0000fffe.MO1");
  EXPECT_EQ(idle.flags, kReuseBundle | kAttachExists);
  EXPECT_EQ(test::listDir(mail("")), std::vector<std::string>{"1.MSG"});
  EXPECT_EQ(header(mail("1.MSG")).destNode, 2);
}

// The count says 2 is free, but 2.MSG is there. The exclusive create fails on it, and the attach
// moves on to 3, which also becomes the new netmailNumber.
TEST_F(FileAttachesTest, NeverReplacesAStoredMessage) {
  setUp(kAttachControl, kAttachAreas);
  writeFile(mail("1.MSG"), std::string(200, 'a'));
  writeFile(mail("2.MSG"), "written by another program since the count");
  netmailNumber = 1;  // counted before 2.MSG arrived
  giveMail(node("1:100/2"));
  finish();
  EXPECT_EQ(readFile(mail("2.MSG")), "written by another program since the count");
  EXPECT_EQ(header(mail("3.MSG")).fromUserName, "ArcMail");
  EXPECT_EQ(netmailNumber, 3);
}

// Bundle and packet names have 12 characters each. At 55 the bundle path comes to 55 + 12 + 12 =
// 79, too long, but the loose packet's 67 fits. At 65 the loose path is 77 and does not fit
// either, so the packet stays in TEMPPATH without an attach.
TEST_F(FileAttachesTest, PathTooLongForTheSubjectIsNeverCut) {
  // The outbound directory adds 12 characters ("fidonet.001\") to ARCHIVEPATH.
  struct Case {
    size_t archivePathLength;
    bool looseAttached;
  } cases[] = {{55, true}, {65, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archivePathLength);
    setUp(kAttachControl, kAttachAreas, "r" + std::to_string(c.archivePathLength));
    std::string archive = dir_.path() + "/";
    // The x's fill up to the wanted length, less one for the closing slash: with 21 characters so
    // far, 55 needs 33 of them. The temporary path must be shorter than the wanted length, since
    // the subtraction is unsigned.
    archive += std::string(c.archivePathLength - archive.size() - 1, 'x') + "/";
    ASSERT_EQ(archive.size(), c.archivePathLength);
    test::makeDirs(archive);
    settings.ARCHIVEPATH = archive;
    NodeRecord& n = node("1:100/2");
    giveMail(n);
    const std::string packet = n.packetName;
    finish();
    const std::string log = readFile(dir_.file("VORLAN.LOG"));
    EXPECT_NE(log.find("Path too long for a file attach: " + upperCased(archive) + "FIDONET.001/"),
              std::string::npos)
        << log;
    // The length is checked before the archiver runs, so no bundle is left behind that no attach
    // could name.
    EXPECT_FALSE(exists(archive + "fidonet.001/0000ffff.MO0"));
    if (c.looseAttached) {
      EXPECT_TRUE(exists(archive + packet));
      EXPECT_EQ(header(mail("1.MSG")).subject, upperCased(archive + packet));
    } else {
      EXPECT_TRUE(exists(temp(packet)));
      EXPECT_FALSE(exists(mail("1.MSG")));
      EXPECT_NE(log.find(packet + " left in " + settings.TEMPPATH), std::string::npos) << log;
    }
    // Emptied so that the next case finds only its own lines.
    test::writeFile(dir_.file("VORLAN.LOG"), "");
  }
}

}  // namespace
}  // namespace vorlan
