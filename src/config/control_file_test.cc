/*
 * Feeds control-file text to the reader and compares the settings, tables and console output that
 * come of it. The word, number and single-line helpers are called directly; the ConfigTest cases
 * hand a control file to configure() and, where messages matter, compare its return value with the
 * expected console text. Settings and tables are globals that outlive one call, so a test that
 * configures twice resets what it looks at in between, or the second result would rest on the
 * first.
 */
#include "config/control_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/log.h"
#include "config/config_test_fixture.h"
#include "platform/path.h"
#include "support/module_test.h"

namespace vorlan {
namespace {

using test::ConfigTest;

// Two blanks follow PACK and only one goes with the word; the other stays in the line and is
// skipped as a leading blank by the next call.
TEST(NextWord, TakesOneWordAndTheBlankAfterIt) {
  std::string line = "   PACK  1:2/3 ARJ";
  EXPECT_EQ(nextWord(line), "PACK");
  EXPECT_EQ(line, " 1:2/3 ARJ");
  EXPECT_EQ(nextWord(line), "1:2/3");
  EXPECT_EQ(nextWord(line), "ARJ");
  EXPECT_EQ(line, "");
  // A used-up line gives an empty word, not an error, so a caller notices a missing argument by
  // testing for empty.
  EXPECT_EQ(nextWord(line), "");
  line = "   ";
  EXPECT_EQ(nextWord(line), "");
  EXPECT_EQ(line, "");
}

// Zero is ambiguous here: "64K", an empty line and 99999999999, which exceeds 32 bits, all give 0
// just as a written 0 would. A caller that must tell them apart needs parseNumber and its valid
// flag, as outboundLine uses.
TEST(ReadNumber, FollowsTheAddressNumberRules) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"12 X", 12}, {"-1", -1}, {"$FF", 255}, {"+7", 7}, {"64K", 0}, {"", 0},
               {"99999999999", 0}};
  for (const Case& c : cases) {
    // The number is cut off the front of the line, so each case needs a string of its own that can
    // be changed.
    std::string line = c.text;
    EXPECT_EQ(readNumber(line), c.value) << c.text;
  }
}

using ApplyControlLine = test::ModuleTest;

// The line comes back normalised as well as upper-cased: the leading tab is gone and the tab
// between the words is a blank. MAILPATHS and AKAS also show that a keyword must match as a whole,
// not just begin like MAILPATH or AKA.
TEST_F(ApplyControlLine, UnknownKeywordGivesTheLineForTheFatalText) {
  std::string text;
  EXPECT_FALSE(applyControlLine("AKAS 1:2/3", &text));
  EXPECT_EQ(text, "AKAS 1:2/3");
  EXPECT_EQ(illegalLineText("VORLAN.CTL", 7, text), "Illegal line in VORLAN.CTL, line 7:  AKAS 1:2/3");
  EXPECT_FALSE(applyControlLine("\tmailpaths\tc:\\x\\", &text));
  EXPECT_EQ(text, "MAILPATHS C:\\X\\");
  EXPECT_TRUE(tables.akas.empty());
}

TEST_F(ConfigTest, SingleAkaLineIsAConfiguration) {
  EXPECT_EQ(configure("AKA 1:2/3\r\n"), "");
  ASSERT_EQ(tables.akas.size(), 1u);
  EXPECT_EQ(fullAddress(tables.akas[0]->address), "1:2/3");
  EXPECT_TRUE(tables.areas.empty());
}

// One file mixes the three comment signs, blank lines, keywords in several cases and a MailPath
// line that ends in a bare line feed; none of it may cause a message.
TEST_F(ConfigTest, KeywordsAndValuesInAnyCaseAndComments) {
  std::string out = configure(
      "; comment\r\n"
      "   - dash comment\r\n"
      "\t* star comment\r\n"
      "\r\n"
      "   \r\n"
      "aka 123/45\r\n"
      "MailPath c:\\mail\\\n"
      "filespath /srv/fido/in/\r\n"
      "defaultarc pkzip -a\r\n"
      "UnArcCommand pkunzip -o\r\n"
      "quickbbspath " + std::string(100, 'q') + "\r\n"
      "tosspath\r\ntossseen\r\ntinyseen\r\nstrict\r\nsecure\r\nfsc-0045\r\n"
      "retear\r\nstriptear\r\nmulti\r\npidkludge\r\nskipseen\r\n");
  EXPECT_EQ(out, "");
  // The line gives no zone, so it comes from parseDefault(): 123/45 becomes 1:123/45.
  EXPECT_EQ(fullAddress(tables.akas[0]->address), "1:123/45");
  EXPECT_EQ(settings.MAILPATH, "C:\\MAIL\\");
  EXPECT_EQ(settings.FILESPATH, "/SRV/FIDO/IN/");
  // Only the first word is kept, so the "-a" of "pkzip -a" is dropped.
  EXPECT_EQ(settings.DEFAULTARC, "PKZIP");
  EXPECT_EQ(settings.UNARCCOMMAND, "PKUNZIP");
  // A value of 100 characters is cut to 79 without a message, since the output above is empty.
  EXPECT_EQ(settings.QUICKBBSPATH, std::string(79, 'Q'));
  EXPECT_TRUE(settings.TOSSPATH && settings.TOSSSEEN && settings.TINYSEEN && settings.STRICT &&
              settings.SECURE && settings.FSC0045 && settings.RETEAR && settings.STRIPTEAR &&
              settings.MULTI && settings.PIDKLUDGE && settings.SKIPSEEN);
}

// What happens to a bad number depends on the keyword. MSGBUFSIZE is moved to the nearer usable
// value: 70000 and -1 give 65000, 1023 gives 1024, and 64K reads as 0 and so is raised too.
// PRODCODE and MAXFCBS keep their defaults of 255 and 10. PRODCODE is taken modulo 65536 before
// its check, so -1 is reported as 65535 while 65536 becomes 0 and passes.
TEST_F(ConfigTest, RangeCheckedNumbers) {
  struct Case {
    const char* line;
    uint16_t msgBufSize;
    uint8_t prodCode;
    int maxFcbs;
    const char* console;
  } cases[] = {
      {"MSGBUFSIZE 70000", 65000, 255, 10, "*** MSGBUFSIZE 70000 is invalid--max is 65000 ***\r\n"},
      {"MSGBUFSIZE -1", 65000, 255, 10, "*** MSGBUFSIZE -1 is invalid--max is 65000 ***\r\n"},
      {"MSGBUFSIZE 65000", 65000, 255, 10, ""},
      {"MSGBUFSIZE 1024", 1024, 255, 10, ""},
      {"MSGBUFSIZE 1023", 1024, 255, 10, "*** MSGBUFSIZE 1023 is too small--raised to 1024 ***\r\n"},
      {"MSGBUFSIZE 0", 1024, 255, 10, "*** MSGBUFSIZE 0 is too small--raised to 1024 ***\r\n"},
      {"MSGBUFSIZE 64K", 1024, 255, 10, "*** MSGBUFSIZE 0 is too small--raised to 1024 ***\r\n"},
      {"PRODCODE -1", 65000, 255, 10, "*** PRODCUDE 65535 is invalid--must be from 0 to 255 ***\r\n"},
      {"PRODCODE 256", 65000, 255, 10, "*** PRODCUDE 256 is invalid--must be from 0 to 255 ***\r\n"},
      {"PRODCODE $0C", 65000, 12, 10, ""},
      {"PRODCODE 65536", 65000, 0, 10, ""},
      {"MAXFCBS 0", 65000, 255, 10, "*** MAXFCBS must be between 1 and 10 ***\r\n"},
      {"MAXFCBS 11", 65000, 255, 10, "*** MAXFCBS must be between 1 and 10 ***\r\n"},
      {"MAXFCBS 1", 65000, 255, 1, ""},
  };
  // Without the resets a rejected value would leave the previous row's setting in place, not the
  // default the row expects.
  for (const auto& c : cases) {
    resetSettings();
    resetTables();
    EXPECT_EQ(configure(std::string("AKA 1:2/3\r\n") + c.line + "\r\n"), c.console) << c.line;
    EXPECT_EQ(settings.MSGBUFSIZE, c.msgBufSize) << c.line;
    EXPECT_EQ(settings.PRODCODE, c.prodCode) << c.line;
    EXPECT_EQ(settings.MAXFCBS, c.maxFcbs) << c.line;
  }
}

// The bounds of unpacking and of program run time: 0 turns one off.
TEST_F(ConfigTest, UnpackBoundsAndProgramTimeout) {
  // The empty first row pins the defaults. MAXUNPACKSIZE is written in units of 1024 bytes, so
  // 2048 is stored as 2097152. A negative number or a word keeps the default and gives a message,
  // whereas 0 is accepted, so these keywords do tell a bad number from a zero.
  struct Case {
    const char* line;
    unsigned timeout;
    int64_t size;
    uint32_t files, ratio;
    const char* console;
  } cases[] = {
      {"", 300, 64 * 1024 * 1024, 1000, 100, ""},
      {"PROGRAMTIMEOUT 5", 5, 64 * 1024 * 1024, 1000, 100, ""},
      {"PROGRAMTIMEOUT 0", 0, 64 * 1024 * 1024, 1000, 100, ""},
      {"PROGRAMTIMEOUT -3", 300, 64 * 1024 * 1024, 1000, 100,
       "*** PROGRAMTIMEOUT must be a number from 0 up ***\r\n"},
      {"MAXUNPACKSIZE 2048", 300, 2048 * 1024, 1000, 100, ""},
      {"MAXUNPACKSIZE LOTS", 300, 64 * 1024 * 1024, 1000, 100,
       "*** MAXUNPACKSIZE must be a number from 0 up ***\r\n"},
      {"MAXUNPACKFILES 0", 300, 64 * 1024 * 1024, 0, 100, ""},
      {"MAXUNPACKRATIO 20", 300, 64 * 1024 * 1024, 1000, 20, ""},
  };
  for (const auto& c : cases) {
    resetSettings();
    resetTables();
    EXPECT_EQ(configure(std::string("AKA 1:2/3\r\n") + c.line + "\r\n"), c.console) << c.line;
    EXPECT_EQ(settings.PROGRAMTIMEOUT, c.timeout) << c.line;
    EXPECT_EQ(settings.MAXUNPACKSIZE, c.size) << c.line;
    EXPECT_EQ(settings.MAXUNPACKFILES, c.files) << c.line;
    EXPECT_EQ(settings.MAXUNPACKRATIO, c.ratio) << c.line;
  }
}

// The level lands in logState, not in the settings. The rejected rows come after one that sets 3
// and expect 1, so a level left over from an earlier row would fail them.
TEST_F(ConfigTest, LogLevelFromOneToThree) {
  const struct {
    const char* line;
    int level;
    const char* console;
  } cases[] = {
      {"", 1, ""},
      {"LOGLEVEL 2", 2, ""},
      {"loglevel 3", 3, ""},
      {"LOGLEVEL 0", 1, "*** LOGLEVEL must be between 1 and 3 ***\r\n"},
      {"LOGLEVEL 4", 1, "*** LOGLEVEL must be between 1 and 3 ***\r\n"},
      {"LOGLEVEL HIGH", 1, "*** LOGLEVEL must be between 1 and 3 ***\r\n"},
  };
  for (const auto& c : cases) {
    resetSettings();
    resetTables();
    EXPECT_EQ(configure(std::string("AKA 1:2/3\r\n") + c.line + "\r\n"), c.console) << c.line;
    EXPECT_EQ(logState.level, c.level) << c.line;
  }
}

// Two ATTR lines for 1:2/4 build up one node record, and the unknown word "bogus" doesn't undo the
// options before it.
TEST_F(ConfigTest, AttrOptions) {
  configure(
      "AKA 1:2/3\r\n"
      "ATTR 1:2/4 hold pw=abcdefghij PC=$20 bogus\r\n"
      "ATTR 1:2/4 crash hold FSC-0045\r\n"
      "ATTR 1:2/5 PC=12X PW=\r\n"
      "ATTR 1:2/6 PW=SECRET PW=\r\n");
  // parseDefault() supplies zone 1 and point 0, so net and node are all that is left to fill in.
  NetAddress a = parseDefault();
  a.net = 2;
  a.node = 4;
  NodeRecord* n = findNode(a);
  ASSERT_NE(n, nullptr);
  // Options from both lines are ORed together, giving 0x0393; "hold" appears twice and counts
  // once.
  EXPECT_EQ(n->attachAttribute, 0x0191 | 0x0200 | 0x0002);
  // Passwords are upper-cased and cut to eight characters: abcdefghij is stored as ABCDEFGH.
  EXPECT_EQ(n->password, "ABCDEFGH");
  EXPECT_EQ(n->productCode, 0x20);
  EXPECT_EQ(n->flags, kNodeFsc0045 | kProductCodeSet);
  a.node = 5;
  n = findNode(a);
  ASSERT_NE(n, nullptr);
  // 12X is not a number, so PC= sets neither the code nor kProductCodeSet.
  EXPECT_EQ(n->flags, 0);
  EXPECT_EQ(n->productCode, 0);
  EXPECT_EQ(n->password, "");
  a.node = 6;
  // The later empty PW= clears the password given earlier on the same line.
  EXPECT_EQ(findNode(a)->password, "");
}

// Three lines for one address must share a single record, and the repeated CRASH must leave the
// bits as they are, which holds for OR but not for addition.
TEST_F(ConfigTest, CrashAndHoldLinesAddTheirBits) {
  configure("AKA 1:2/3\r\nCRASH 1:2/4\r\nHOLD 1:2/4\r\nCRASH 1:2/4\r\n");
  ASSERT_EQ(tables.nodes.size(), 1u);
  EXPECT_EQ(tables.nodes[0]->attachAttribute, 0x0191 | 0x0202);
}

// The blanks before the command are dropped and those inside it kept. Upper-casing comes before
// the comparison, so "arj a -e" and "ARJ A -E" count as the same text.
TEST_F(ConfigTest, PackTakesTheWholeRestAndSharesEqualTexts) {
  configure(
      "AKA 1:2/3\r\n"
      "PACK 2:2/3    arj a -e\r\n"
      "PACK 2:2/4 ARJ A -E\r\n"
      "PACK 2:2/5 LHA A\r\n");
  ASSERT_EQ(tables.nodes.size(), 3u);
  ASSERT_NE(tables.nodes[0]->packCommand, nullptr);
  EXPECT_EQ(*tables.nodes[0]->packCommand, "ARJ A -E");
  // This compares the pointers, not the texts: both nodes must refer to the one stored command.
  EXPECT_EQ(tables.nodes[1]->packCommand, tables.nodes[0]->packCommand);
  EXPECT_EQ(*tables.nodes[2]->packCommand, "LHA A");
  EXPECT_EQ(tables.packCommands.size(), 2u);
}

TEST_F(ConfigTest, TempAndHoldPathDefaults) {
  configure("AKA 1:2/3\r\nARCHIVEPATH A\\\r\nDUPPATH D\\\r\n");
  EXPECT_EQ(settings.TEMPPATH, "A\\");
  EXPECT_EQ(settings.HOLDPATH, "D\\");
  resetSettings();
  configure("AKA 1:2/3\r\nARCHIVEPATH A\\\r\nTEMPPATH T\\\r\n");
  EXPECT_EQ(settings.TEMPPATH, "T\\");
  EXPECT_EQ(settings.HOLDPATH, "");
}

TEST_F(ConfigTest, DomainLines) {
  // The zone is registered for another domain, so the address completes to
  // that one: a warning, and the primary still goes to fidonet.
  std::string out = configure("ZONE 1 othernet\r\nDOMAIN FidoNet 1:2/3\r\n");
  EXPECT_EQ(out, "Primary AKA has incorrect domain in \"domain fidonet\" line\r\n");
  ASSERT_EQ(tables.akas.size(), 1u);
  EXPECT_EQ(fullAddress(tables.akas[0]->address), "1:2/3@fidonet");

  // Zone 1 is still registered for othernet from the first half and has to go before it can be
  // registered for fidonet.
  resetTables();
  out = configure("ZONE 1 fidonet\r\nDOMAIN fidonet 1:2/3\r\n");
  EXPECT_EQ(out, "");
  ASSERT_FALSE(tables.zones.empty());
  // With matching domains the zone's primary is linked to the address, so a null pointer here
  // would mean the DOMAIN line was not accepted as primary.
  ASSERT_NE(tables.zones[0]->primary, nullptr);
  EXPECT_EQ(fullAddress(tables.zones[0]->primary->address), "1:2/3@fidonet");
}

// The second argument fills the default areas file, which must stay unread once AREAS names
// another. Board 5 from other.bbs ends up ahead of LOCAL.ONE, although the AREA line stands before
// the AREAS line.
TEST_F(ConfigTest, AreaLinesAndTheNamedAreasFileBothFillTheAreaTable) {
  test::writeFile(dir_.file("other.bbs"), "5 B 1:2/5\r\n");
  configure("AKA 1:2/3\r\nAREA 3 local.one 1:2/4\r\nAREAS other.bbs\r\n", "7 NOT.READ\r\n");
  EXPECT_EQ(settings.areasFileName, "OTHER.BBS");
  ASSERT_EQ(tables.areas.size(), 2u);
  EXPECT_EQ(tables.areas[0]->tag, "B");
  EXPECT_EQ(tables.areas[0]->board, 5);
  EXPECT_EQ(tables.areas[1]->tag, "LOCAL.ONE");
  EXPECT_EQ(tables.areas[1]->board, 3);
}

// 65537 - 65536 leaves 1, without a range check; a word that is no number gives 0.
TEST_F(ConfigTest, PointNetLineTakenModulo65536) {
  configure("AKA 1:2/3\r\nPOINTNET 65537\r\n");
  EXPECT_EQ(settings.POINTNET, 1);
  resetSettings();
  configure("AKA 1:2/3\r\nPOINTNET X\r\n");
  EXPECT_EQ(settings.POINTNET, 0);
}

// Values arrive upper-cased; the platform layer must still find the real,
// lower-case directories, for host paths and for mapped DOS drives.
TEST_F(ConfigTest, UpperCasedPathsReachLowerCaseDirectories) {
  // Only directories are made, not the two files looked up later, so the lookup must succeed for a
  // file that doesn't exist yet and keep its name as given.
  test::makeDirs(dir_.file("srv/fido/mail"));
  test::makeDirs(dir_.file("drive_c/fido/in"));
  ::setenv("VORLAN_DRIVE_C", dir_.file("drive_c").c_str(), 1);
  configure("AKA 1:2/3\r\nMAILPATH " + dir_.file("srv/fido/mail/") +
            "\r\nFILESPATH c:\\fido\\in\\\r\n");
  // Both lookups have to run while VORLAN_DRIVE_C is still set, since it says where drive C: lies.
  platform::ResolvedPath mail = platform::resolvePath(settings.MAILPATH + "1.MSG");
  platform::ResolvedPath in = platform::resolvePath(settings.FILESPATH + "A.PKT");
  ::unsetenv("VORLAN_DRIVE_C");
  // The setting keeps its DOS form; the drive is mapped only when a path is resolved.
  EXPECT_EQ(settings.FILESPATH, "C:\\FIDO\\IN\\");
  EXPECT_EQ(mail.error, 0);
  EXPECT_EQ(mail.path, dir_.file("srv/fido/mail/1.MSG"));
  EXPECT_EQ(in.error, 0);
  EXPECT_EQ(in.path, dir_.file("drive_c/fido/in/A.PKT"));
}

}  // namespace
}  // namespace vorlan
