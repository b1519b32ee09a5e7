// The inbound sweep of a normal run: loose packets, the netmail directory
// (announced bundles, sent bundles, stored echomail) and loose bundles, in
// that order, with what a message from outside may and may not make it do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sweep_fixture.h"

namespace vorlan::test {
namespace {

const char* const kLoosePackets = "Tossing loose packets...\r\n";
const char* const kNetmail = "Scanning netmail directory...\r\n";
const char* const kLooseArchives = "Tossing loose archives...\r\n";

// The console text between two headings.
std::string between(const std::string& output, const std::string& from, const std::string& to) {
  const size_t a = output.find(from);
  const size_t b = output.find(to, a == std::string::npos ? 0 : a);
  if (a == std::string::npos || b == std::string::npos) return "<headings missing>";
  return output.substr(a + from.size(), b - a - from.size());
}

TEST(InboundSweep, PhasesRunInOrder) {
  SweepSystem s;
  writeStandInArchivers(s.path("FAKE"));
  s.setSearchPath(s.path("FAKE"));
  writeFile(s.path("00000001.PKT"), s.packetBytes({"Current directory"}));
  writeFile(s.path("IN/00000002.PKT"), s.packetBytes({"Inbound directory"}));
  const std::string zip = std::string("PK\x03\x04", 4);
  for (const char* name : {"A.SU9", "B.SA0", "C.FR0", "D.TH0", "E.WE0", "F.TU0", "G.MO0", "H.ZIP", "I.MOX"}) {
    writeFile(s.path(std::string("IN/") + name), zip);
  }
  s.arcmailAttach("1.MSG", "H.ZIP");
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string& out = r.output;
  ASSERT_NE(out.find(kLoosePackets), std::string::npos) << out;
  EXPECT_LT(out.find(kLoosePackets), out.find(kNetmail));
  EXPECT_LT(out.find(kNetmail), out.find(kLooseArchives));
  const std::string packets = between(out, kLoosePackets, kNetmail);
  EXPECT_LT(packets.find("00000001.PKT:"), packets.find("00000002.PKT:")) << packets;
  EXPECT_EQ(s.board().size(), 2u);
  // The announced bundle in the netmail phase, then the weekdays Monday first;
  // X.ZIP is never a loose bundle, the announcement alone brought it in.
  EXPECT_EQ(readFile(s.path("ran.txt")),
            "pkunzip /ON ../IN/H.ZIP\n"
            "pkunzip /ON ../IN/G.MO0\npkunzip /ON ../IN/I.MOX\npkunzip /ON ../IN/F.TU0\n"
            "pkunzip /ON ../IN/E.WE0\npkunzip /ON ../IN/D.TH0\npkunzip /ON ../IN/C.FR0\n"
            "pkunzip /ON ../IN/B.SA0\npkunzip /ON ../IN/A.SU9\n");
  EXPECT_TRUE(listDir(s.path("IN")).empty());
  EXPECT_FALSE(exists(s.path("MAIL/1.MSG")));
}

TEST(InboundSweep, BundleWithoutWeekdayExtensionIsLeftAlone) {
  SweepSystem s;
  writeStandInArchivers(s.path("FAKE"));
  s.setSearchPath(s.path("FAKE"));
  writeFile(s.path("IN/X.ZIP"), std::string("PK\x03\x04", 4));
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(exists(s.path("ran.txt")));
  EXPECT_TRUE(exists(s.path("IN/X.ZIP")));
}

TEST(InboundSweep, EmptyNetmailDirectoryWritesOnlyItsHeading) {
  SweepSystem s;
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(between(r.output, kNetmail, kLooseArchives), "\r\n") << r.output;
}

struct AttachCase {
  const char* label;
  std::string subject;
  const char* dest;
  bool tossed;
};

// The bundle is always looked for in FILESPATH under the name at the end of
// the subject; only attaches to this system's net and node count.
TEST(InboundSweep, ArcmailAttaches) {
  const AttachCase cases[] = {
      {"plain name", "0000FFFF.ZZ0", "2:250/100", true},
      {"lower case", "0000ffff.zz0", "2:250/100", true},
      {"own net and node in another zone", "0000FFFF.ZZ0", "3:250/100", true},
      {"full path elsewhere", "D:\\MAILER\\IN\\0000FFFF.ZZ0", "2:250/100", true},
      {"name after an underscore", "FROM_0000FFFF.ZZ0", "2:250/100", true},
      {"another node", "0000FFFF.ZZ0", "2:250/101", false},
  };
  for (const AttachCase& c : cases) {
    SCOPED_TRACE(c.label);
    SweepSystem s;
    s.bundle(Archiver::kZip, "IN/0000FFFF.ZZ0", {{"0000AAAA.PKT", s.packetBytes({"One"})}});
    s.arcmailAttach("1.MSG", c.subject, c.dest);
    RunResult r = s.run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(s.board().size(), c.tossed ? 1u : 0u) << r.output;
    EXPECT_EQ(exists(s.path("IN/0000FFFF.ZZ0")), !c.tossed);
    EXPECT_EQ(exists(s.path("MAIL/1.MSG")), !c.tossed);
    if (c.tossed) {
      EXPECT_NE(between(r.output, kNetmail, kLooseArchives).find("0000AAAA.PKT:"), std::string::npos);
    }
  }
}

TEST(InboundSweep, LocalArcmailAttachIsNotTouched) {
  SweepSystem s;
  s.bundle(Archiver::kZip, "IN/0000FFFF.ZZ0", {{"0000AAAA.PKT", s.packetBytes({"One"})}});
  s.storedMessage("1.MSG", {"--from", "ARCmail", "--subject", "0000FFFF.ZZ0", "--orig", "2:250/1",
                            "--dest", "2:250/100", "--attr", "fileattach+local", "--text",
                            "nothing here"});
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(exists(s.path("IN/0000FFFF.ZZ0")));
  EXPECT_TRUE(exists(s.path("MAIL/1.MSG")));
}

// A subject from outside never reaches past FILESPATH: names of dots only or
// no name at all leave everything where it is; a path elsewhere only lends
// its last name, which is looked for in FILESPATH.
TEST(InboundSweep, HostileAttachSubjectsStayInsideFilespath) {
  const char* const subjects[] = {"..", "IN\\..", "C:\\FIDO\\.", "...", "IN\\", "..\\VORLAN.CTL",
                                  "/etc/VORLAN.CTL", "IN\\SUB"};
  for (const char* subject : subjects) {
    SCOPED_TRACE(subject);
    SweepSystem s;
    makeDirs(s.path("IN/SUB"));
    writeFile(s.path("IN/SUB/KEEP"), "kept");
    writeFile(s.path("IN/KEEP.TXT"), "kept");
    const std::string control = readFile(s.path("VORLAN.CTL"));
    s.arcmailAttach("1.MSG", subject);
    RunResult r = s.run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(s.path("VORLAN.CTL")), control);
    EXPECT_EQ(readFile(s.path("IN/SUB/KEEP")), "kept");
    EXPECT_EQ(readFile(s.path("IN/KEEP.TXT")), "kept");
    EXPECT_TRUE(exists(s.path("IN"))) << "the inbound directory itself was moved";
    EXPECT_TRUE(listDir(s.path("HOLD")).empty());
  }
}

TEST(InboundSweep, AttachNamingNoBundleIsLoggedAndKept) {
  SweepSystem s;
  s.arcmailAttach("1.MSG", "C:\\IN\\..");
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(s.log().find("ARCmail attach MAIL/1.MSG names no bundle (C:\\IN\\..), left alone"),
            std::string::npos)
      << s.log();
  EXPECT_TRUE(exists(s.path("MAIL/1.MSG")));
}

// Nothing was delivered: the announcement, perhaps a netmail from outside
// dressed up as one, stays for the sysop.
TEST(InboundSweep, AttachedBundleThatIsMissingIsLoggedAndKept) {
  SweepSystem s;
  s.arcmailAttach("1.MSG", "..\\VORLAN.CTL");
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(s.log().find("Unable to open VORLAN.CTL in TossArc!"), std::string::npos) << s.log();
  EXPECT_TRUE(exists(s.path("MAIL/1.MSG")));
}

// This system's attach of `subject` to 2:250/1, marked sent, as a message
// without the local bit would carry it.
void sentAttach(SweepSystem& s, const std::string& subject) {
  s.storedMessage("1.MSG", {"--from", "ARCmail", "--subject", subject, "--orig", "2:250/100", "--dest",
                            "2:250/1", "--attr", "fileattach+sent", "--text", "nothing here"});
}

struct SentCase {
  const char* label;
  std::string subject;
  std::string file;  // relative path of the file the subject would name
  bool truncated;
};

// A sent bundle attach that is not local can come from anyone: only one of
// this system's own bundles for the destination, in its outbound directory,
// is cut to length 0; anything else stays, and so does the message.
TEST(InboundSweep, SentBundleTruncation) {
  const std::string outbound = "TEMP/FIDONET.002/";
  const SentCase cases[] = {
      {"own bundle", outbound + "00000063.MO0", "TEMP/fidonet.002/00000063.MO0", true},
      {"own bundle in lower case", "temp/fidonet.002/00000063.fr7", "TEMP/fidonet.002/00000063.FR7", true},
      {"the control file", "VORLAN.CTL", "VORLAN.CTL", false},
      {"the control file through the outbound directory", outbound + "..\\..\\VORLAN.CTL", "VORLAN.CTL",
       false},
      {"another node's bundle name", outbound + "00000064.MO0", "TEMP/fidonet.002/00000064.MO0", false},
      {"no weekday", outbound + "00000063.XY0", "TEMP/fidonet.002/00000063.XY0", false},
      {"bundle name outside the outbound tree", "QBBS\\00000063.MO0", "QBBS/00000063.MO0", false},
  };
  for (const SentCase& c : cases) {
    SCOPED_TRACE(c.label);
    SweepSystem s;
    makeDirs(s.path("TEMP/fidonet.002"));
    const std::string before = exists(s.path(c.file)) ? readFile(s.path(c.file)) : "bundle bytes";
    writeFile(s.path(c.file), before);
    sentAttach(s, c.subject);
    RunResult r = s.run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    if (c.truncated) {
      EXPECT_EQ(readFile(s.path(c.file)), "");
      EXPECT_FALSE(exists(s.path("MAIL/1.MSG")));
      EXPECT_NE(r.output.find(" (" + c.subject + " truncated)\r\n"), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(readFile(s.path(c.file)), before);
      EXPECT_TRUE(exists(s.path("MAIL/1.MSG")));
      EXPECT_NE(s.log().find("Sent attach MAIL/1.MSG names " + c.subject + ", not a VORLAN bundle: left alone"),
                std::string::npos)
          << s.log();
    }
  }
}

TEST(InboundSweep, SentBundleWhoseOutboundDirectoryIsGoneIsLogged) {
  SweepSystem s;
  sentAttach(s, "TEMP/FIDONET.002/00000063.MO0");
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(s.log().find("has no outbound directory, nothing truncated"), std::string::npos) << s.log();
  EXPECT_FALSE(exists(s.path("TEMP/fidonet.002")));
}

struct RetossCase {
  const char* label;
  std::vector<std::string> options;
  bool retossed;
};

TEST(InboundSweep, StoredEchomailIsRetossedUnlessLocalOrKludgeFirst) {
  const RetossCase cases[] = {
      {"AREA: first", {"--text", "AREA:FIDO.TECH\nHello\n"}, true},
      {"local bit", {"--attr", "local", "--text", "AREA:FIDO.TECH\nHello\n"}, false},
      {"kludge before AREA:", {"--kludge", "MSGID: 2:250/1 1", "--text", "AREA:FIDO.TECH\nHello\n"}, false},
      {"netmail", {"--text", "Hello\nAREA:FIDO.TECH\n"}, false},
  };
  for (const RetossCase& c : cases) {
    SCOPED_TRACE(c.label);
    SweepSystem s;
    std::vector<std::string> options = {"--from", "Jane Doe", "--subject", "Stored", "--orig", "2:250/1",
                                        "--dest", "2:250/100"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    s.storedMessage("1.MSG", options);
    RunResult r = s.run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(s.board().size(), c.retossed ? 1u : 0u) << r.output;
    EXPECT_EQ(exists(s.path("MAIL/1.MSG")), !c.retossed);
  }
}

}  // namespace
}  // namespace vorlan::test
