// Netmail and packed messages from outside that try to pass for something
// else: a link's netmail dressed up as the mailer's bundle announcement, an
// announcement naming the system's own files, header strings without their
// NUL.
#include <gtest/gtest.h>

#include "e2e/sweep_fixture.h"
#include "formats/message_attributes.h"
#include "inbound/message_files.h"

namespace vorlan::test {
namespace {

// A netmail from 2:250/1 that reads like the mailer's announcement.
std::string announcementJson(const std::string& subject) {
  return "{\"from\": \"ArcMail\", \"to\": \"Sysop\", \"subject\": \"" + subject +
         "\", \"date\": \"2026-03-01 11:59:00\", \"attribute\": 16, \"orig\": \"2:250/1\", "
         "\"dest\": \"2:250/100\", \"kludges\": [\"INTL 2:250/100 2:250/1\"], \"body\": \"File for you\\n\"}";
}

void forgedAnnouncements(TossSystem& t, const std::vector<std::string>& subjects) {
  std::string messages;
  for (const std::string& subject : subjects) {
    if (!messages.empty()) messages += ", ";
    messages += announcementJson(subject);
  }
  t.packet("0000AAAA.PKT", "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"password\": \"SECRET\", "
                           "\"messages\": [" + messages + "]}");
}

// The link's netmail stays whole for its reader, and nothing it names moves,
// in this run or the next.
void expectKeptForTheReader(TossSystem& t, const std::vector<std::string>& subjects, const RunResult& r) {
  const std::vector<StoredMessage> mail = t.stored("MAIL");
  ASSERT_EQ(mail.size(), subjects.size()) << r.output;
  for (size_t i = 0; i < mail.size(); ++i) {
    EXPECT_EQ(mail[i].from, "ArcMail");
    EXPECT_EQ(mail[i].subject, subjects[i]);
    EXPECT_NE(mail[i].attribute & kMsgFileAttached, 0);
    EXPECT_EQ(mail[i].text.rfind(std::string(kTossedMark), 0), 0u) << mail[i].text;
    EXPECT_NE(mail[i].text.find("File for you"), std::string::npos);
  }
}

TEST(OutsideNetmail, LinksNetmailNeverActsAsTheMailersAnnouncement) {
  const std::vector<std::string> subjects = {"NODEDIFF.ZIP", "README.TXT", "0000FFFF.MO0"};
  SweepSystem s("SECURE\r\nATTR 2:250/1 PW=SECRET\r\n");
  s.bundle(Archiver::kZip, "IN/NODEDIFF.ZIP", {{"0000BBBB.PKT", s.packetBytes({"Not announced"})}});
  writeFile(s.path("IN/README.TXT"), "read me\r\n");
  const std::string nodediff = readFile(s.path("IN/NODEDIFF.ZIP"));
  forgedAnnouncements(s.system(), subjects);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    RunResult r = s.run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    expectKeptForTheReader(s.system(), subjects, r);
    EXPECT_EQ(readFile(s.path("IN/NODEDIFF.ZIP")), nodediff);
    EXPECT_EQ(readFile(s.path("IN/README.TXT")), "read me\r\n");
    EXPECT_TRUE(listDir(s.path("HOLD")).empty()) << s.log();
    EXPECT_TRUE(s.board().empty());
  }
}

// With FILESPATH at its default the system directory is the inbound one.
TEST(OutsideNetmail, AnnouncementsNeverNameTheSystemsOwnFiles) {
  const std::vector<std::string> own = {"VORLAN.CTL", "AREAS.BBS", "VORLAN.DUP", "VORLAN.LOG"};
  TossSystem t("SECURE\r\nATTR 2:250/1 PW=SECRET\r\n", "1 FIDO.TECH 2:250/1\r\n");
  forgedAnnouncements(t, own);
  RunResult r = t.run({});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expectKeptForTheReader(t, own, r);
  // The mailer's own announcements (no mark) of the same names.
  std::map<std::string, std::string> before;
  for (size_t i = 0; i < own.size(); ++i) {
    RunResult made = runProgram("/usr/bin/python3",
                                {sourcePath("tools/make_msg.py"), "--arcmail", own[i], "--orig", "2:250/1",
                                 "--dest", "2:250/100", t.path("MAIL/" + std::to_string(10 + i) + ".MSG")},
                                t.path(""));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    before[own[i]] = readFile(t.path(own[i]));
  }
  r = t.run({});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const std::string& name : own) {
    if (name != "VORLAN.LOG") {
      EXPECT_EQ(readFile(t.path(name)), before[name]) << name;
    }
    EXPECT_NE(t.log().find("names " + name + ", not a bundle or packet: left alone"), std::string::npos)
        << t.log();
  }
  EXPECT_TRUE(listDir(t.path("HOLD")).empty());
  EXPECT_EQ(t.stored("MAIL").size(), 2 * own.size());
  r = t.run({});
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The packet of two messages, the second with the NUL after one of its four
// header strings taken out.
std::string withNulMissing(SweepSystem& s, int field) {
  std::string bytes = s.packetBytes({"First", "Second"});
  size_t at = 58;
  for (int message = 0; message < 2; ++message) {
    at += 14;
    for (int f = 0; f < 5; ++f) {
      const size_t nul = bytes.find('\0', at);
      if (message == 1 && f == field) {
        bytes.erase(nul, 1);
        return bytes;
      }
      at = nul + 1;
    }
  }
  return bytes;
}

TEST(OutsideNetmail, HeaderStringWithoutItsNulMakesThePacketBad) {
  const char* fields[] = {"date", "to-name", "from-name", "subject"};
  for (int field = 0; field < 4; ++field) {
    SCOPED_TRACE(fields[field]);
    SweepSystem s;
    const std::string packet = withNulMissing(s, field);
    writeFile(s.path("IN/0000AAAA.PKT"), packet);
    RunResult r = s.run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(s.path("HOLD/0000AAAA.PKT")), packet);
    EXPECT_NE(s.log().find("0000AAAA.PKT is a bad packet!"), std::string::npos) << s.log();
    EXPECT_NE(r.output.find("*** header string without its NUL ***"), std::string::npos) << r.output;
    // The message before it was tossed; nothing was made of the broken one.
    ASSERT_EQ(s.board().size(), 1u);
    EXPECT_EQ(s.board()[0].subject, "First");
    EXPECT_TRUE(s.system().stored("MAIL").empty());
  }
}

// Strings that fill their fields exactly, NUL included, are read as ever.
TEST(OutsideNetmail, HeaderStringsThatFillTheirFieldsAreTossed) {
  SweepSystem s;
  const std::string subject(71, 'S');
  s.system().packet("0000AAAA.PKT",
                    "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [{\"area\": \"FIDO.TECH\", "
                    "\"from\": \"" + std::string(35, 'F') + "\", \"to\": \"" + std::string(35, 'T') +
                        "\", \"subject\": \"" + subject + "\", \"date_text\": \"01 Mar 26  11:59:00\", "
                        "\"body\": \"Full fields\\n\"}]}");
  RunResult r = s.run({"0000AAAA.PKT"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(s.board().size(), 1u) << r.output << s.log();
  EXPECT_EQ(s.board()[0].subject.substr(0, 66), subject.substr(0, 66));
  EXPECT_EQ(s.log(), "");
}

}  // namespace
}  // namespace vorlan::test
