// vlshow on files written by outside writers (tools/make_packet.py,
// tools/make_msg.py), by a real message editor (the hudson-editor fixture) and
// by a real vorlan run, and on damaged copies of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorlan::show {
namespace {

using test::readFile;
using test::RunResult;
using test::runProgram;
using test::sourcePath;
using test::TempDir;
using test::writeFile;

// One echomail message with kludge, tear, origin, SEEN-BY and PATH lines, and one netmail without
// an area and with attribute 1. The password is there so that the tests can check it never shows
// up in the output. ShowDupes tosses the same packet.
constexpr const char* kEchoPacket = R"js({"from": "2:250/1", "to": "2:250/100", "password": "SECRET",
 "date": "2026-03-01 12:00:00",
 "messages": [
  {"area": "FIDO.TECH", "from": "Jane Doe", "to": "All", "subject": "Hello",
   "date": "2026-03-01 11:59", "orig": "2:250/1", "dest": "2:250/100",
   "kludges": ["MSGID: 2:250/1 12345678"], "body": "Line one\nLine two\n",
   "tear": "--- Editor 1.0", "origin": "Somewhere BBS (2:250/1)",
   "seen_by": ["2:250/1", "2:250/100"], "path": ["2:250/1"]},
  {"from": "Joe", "to": "Sysop", "subject": "Netmail", "date": "2026-03-01 11:58",
   "orig": "2:250/1", "dest": "2:250/100", "attribute": 1, "body": "Hi\n"}]})js";

// ASSERT_EQ works only in a void function and leaves just this helper: after a failed script the
// test is marked failed but its next lines still run.
void python(const std::vector<std::string>& args, const std::string& cwd) {
  RunResult r = runProgram("/usr/bin/python3", args, cwd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

// Writes the description to NAME.json beside the packet, has the script build the packet from it
// and returns the packet's full path.
std::string makePacket(const TempDir& dir, const std::string& name, const std::string& json) {
  writeFile(dir.file(name + ".json"), json);
  python({sourcePath("tools/make_packet.py"), dir.file(name + ".json"), dir.file(name)},
         dir.path());
  return dir.file(name);
}

RunResult show(const std::vector<std::string>& args, const std::string& cwd) {
  return runProgram("vlshow", args, cwd);
}

// Each text must be followed by CR LF, so a line with something extra at its end does not match.
// The start is not tied to a line start, and the order of the lines is not checked.
void expectLines(const std::string& output, const std::vector<std::string>& lines) {
  for (const auto& l : lines) {
    EXPECT_NE(output.find(l + "\r\n"), std::string::npos) << "missing: " << l << "\n" << output;
  }
}

// Checks the same packet in both output forms. The second message is the plain netmail, which
// accounts for the attribute line and the "Hi" at the end of the list.
TEST(ShowPacket, HeaderStringsAndTextAsTheyStandWithoutThePassword) {
  TempDir dir;
  makePacket(dir, "TEST.PKT", kEchoPacket);
  // The name as a DOS name in other case: found all the same.
  RunResult r = show({"packet", "test.pkt"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The first message sits at offset 58 because the packet header takes the 58 bytes before it.
  // The date in the packet header and those of the messages differ on purpose, 12:00 against
  // 11:59, so mixing them up would show.
  expectLines(r.output, {
                            "  Form:         type 2+, packet version 2",
                            "  Origin:       2:250/1",
                            "  Destination:  2:250/100",
                            "  Date:         2026-03-01 12:00:00",
                            "  Password:     present",
                            "  Messages:     2",
                            "Message 1 at offset 58",
                            "  Type 2, from 250/1 to 250/100, cost 0",
                            "  Date:       01 Mar 26  11:59:00",
                            "  From:       Jane Doe",
                            "  To:         All",
                            "  Subject:    Hello",
                            "    AREA:FIDO.TECH",
                            "    ^AMSGID: 2:250/1 12345678",
                            "    Line two",
                            "    --- Editor 1.0",
                            "     * Origin: Somewhere BBS (2:250/1)",
                            "    SEEN-BY: 250/1 100",
                            "    ^APATH: 250/1",
                            "  Attributes: 0x0001 private",
                            "    Hi",
                        });
  EXPECT_EQ(r.output.find("SECRET"), std::string::npos);
  EXPECT_EQ(r.output.find("Problem"), std::string::npos);

  RunResult j = show({"packet", "TEST.PKT", "--json"}, dir.path());
  EXPECT_EQ(j.exitCode, 0) << j.output;
  EXPECT_NE(j.output.find("\"passwordPresent\": true"), std::string::npos) << j.output;
  // The doubled backslashes stand for single ones in the output: the JSON text holds the CR and
  // the 0x01 in escaped form, where the report shows a new line and "^A".
  EXPECT_NE(j.output.find("\"text\": \"AREA:FIDO.TECH\\r\\u0001MSGID: 2:250/1 12345678\\r"),
            std::string::npos)
      << j.output;
  EXPECT_EQ(j.output.find("SECRET"), std::string::npos);
}

// Each case damages the same good packet in one way and expects one message and one exit code: 2
// when the header is missing, 1 for a problem, 0 when there is just a note.
TEST(ShowPacket, DamagedPacketsAreReportedNotFatal) {
  TempDir dir;
  const std::string good = readFile(makePacket(dir, "GOOD.PKT", kEchoPacket));
  std::string version1 = good;
  // Bytes 18 and 19 hold the packet version, low byte first, so this turns 2 into 1.
  version1[18] = 1;
  // The lengths are chosen by the layout. Message 1 has its header at 58 to 71, then strings of
  // 20, 4, 9 and 6 bytes with their NULs, so its text starts at 111 and a cut at 150 falls inside
  // it. A cut at 64 leaves 6 of the 14 header bytes. The 12 added bytes and the two-byte
  // terminator make up 14, a complete header of type 0.
  const struct {
    const char* name;
    std::string bytes;
    int exitCode;
    const char* expected;
  } cases[] = {
      {"short header", good.substr(0, 30), 2, "the packet header is cut short: 30 of 58 bytes"},
      {"cut in a text", good.substr(0, 150), 1,
       "message 1 (offset 58) is cut short by the end of the file in its text"},
      {"cut in a header", good.substr(0, 64), 0, "after the last message instead of"},
      {"no terminator", good.substr(0, good.size() - 2), 0, "no terminating zero word"},
      {"data after terminator", good + std::string(12, 'x'), 1,
       "not 2: the tosser takes the packet as bad"},
      {"version 1", version1, 1, "packet version 1, not 2"},
  };
  for (const auto& c : cases) {
    writeFile(dir.file("DAMAGED.PKT"), c.bytes);
    RunResult r = show({"packet", "DAMAGED.PKT"}, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.name << "\n" << r.output;
    // Both output forms must end with the same code, as scripts using --json rely on it.
    RunResult j = show({"packet", "DAMAGED.PKT", "--json"}, dir.path());
    EXPECT_EQ(j.exitCode, c.exitCode) << c.name;
  }
  // The missing file decides the exit code, yet the good packet named before it must still be
  // reported in full.
  RunResult missing = show({"packet", "GOOD.PKT", "NONE.PKT"}, dir.path());
  EXPECT_EQ(missing.exitCode, 2) << missing.output;
  EXPECT_NE(missing.output.find("cannot read NONE.PKT: file not found (DOS error 2)"),
            std::string::npos)
      << missing.output;
  EXPECT_NE(missing.output.find("  Messages:     2"), std::string::npos) << missing.output;
}

// The flags are given as private, local, fileattach but listed in bit order: 0x0111 is 0x0001
// private, 0x0010 fileattach and 0x0100 local.
TEST(ShowMessage, StoredMessageFieldsAttributesAndText) {
  TempDir dir;
  python({sourcePath("tools/make_msg.py"), "--from", "Jane", "--to", "Sysop", "--subject",
          "Hi there", "--date", "2026-03-01 10:00", "--orig", "2:250/1.5", "--dest",
          "2:250/100", "--attr", "private+local+fileattach", "--kludge", "MSGID: 2:250/1 abcd",
          "--text", "Hello\nsecond line", dir.file("1.MSG")},
         dir.path());
  RunResult r = show({"msg", "1.MSG"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  expectLines(r.output, {
                            "  From:       Jane, 2:250/1.5",
                            "  To:         Sysop, 2:250/100",
                            "  Subject:    Hi there",
                            "  Date:       01 Mar 26  10:00:00",
                            "  Attributes: 0x0111 private fileattach local",
                            "    ^AMSGID: 2:250/1 abcd",
                            "    Hello",
                            "    second line",
                        });
  RunResult j = show({"msg", "1.MSG", "--json"}, dir.path());
  // Also pins the layout: each open container indents by two blanks, so eight blanks mean the
  // words sit four containers deep.
  EXPECT_NE(j.output.find("\"attributes\": [\n        \"private\",\n        \"fileattach\""),
            std::string::npos)
      << j.output;

  // 100 bytes end inside the 190-byte header, so the file counts as unreadable with code 2, not as
  // damaged with code 1.
  writeFile(dir.file("2.MSG"), readFile(dir.file("1.MSG")).substr(0, 100));
  RunResult cut = show({"msg", "2.MSG"}, dir.path());
  EXPECT_EQ(cut.exitCode, 2) << cut.output;
  EXPECT_NE(cut.output.find("the message header is cut short: 100 of 190 bytes"),
            std::string::npos)
      << cut.output;
}

// The files that make up the base, in lower case as the fixture has them; vlshow has to find them
// all the same and calls them by their upper-case names.
const char* const kEditorFiles[] = {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs",
                                    "msgtxt.bbs", "echomail.bbs"};

std::string editorBase() { return sourcePath("tests/fixtures/hudson-editor"); }

// The tests work on a copy, so the damage they do never reaches the fixture in the source tree.
void copyEditorBase(const TempDir& dir) {
  for (const char* f : kEditorFiles) {
    writeFile(dir.file(f), readFile(editorBase() + "/" + f));
  }
}

// The fixture's lowest number of 0 differs from the headers but is expected as a note, which is
// why the exit code stays 0 and no "Problem" may appear.
TEST(ShowBase, EditorWrittenBaseListedAndLeftUntouched) {
  TempDir dir;
  copyEditorBase(dir);
  RunResult r = show({"base", dir.path()}, "");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  expectLines(r.output,
              {
                  "Totals: low 0, high 4, total 4",
                  "Headers: 4 records, 4 messages not deleted",
                  "  board   1:     2 messages",
                  "  board   3:     1 messages",
                  "  board   7:     1 messages",
                  "     0      1     1  echowaiting local          12-22-26 14:13  Test Sysop  "
                  "         All                  Short test message",
                  "     2      3     3  private echowaiting local  12-22-26 14:14  Test Sysop  "
                  "         Jane Reader          Private note",
                  "Note: MSGINFO.BBS gives 0 as the lowest number, the lowest in the headers is 1 "
                  "(message editors often leave it so)",
              });
  EXPECT_EQ(r.output.find("Problem"), std::string::npos) << r.output;
  // Comparing every byte shows that listing a base does not write to it; the file count after it
  // shows that nothing new was left in the directory either.
  for (const char* f : kEditorFiles) {
    EXPECT_EQ(readFile(dir.file(f)), readFile(editorBase() + "/" + f)) << f;
  }
  EXPECT_EQ(test::listDir(dir.path()).size(), 6u);

  // Board 3 holds just the private note, so its text must appear and the subject of the message on
  // board 1 must not.
  RunResult board = show({"base", dir.path(), "--board", "3", "--text"}, "");
  EXPECT_EQ(board.exitCode, 0) << board.output;
  expectLines(board.output, {"    ^AMSGID: 2:250/1 6b2a85b5", "    Hello Jane!",
                             "     * Origin: Hudson fixture test system (2:250/1)"});
  EXPECT_EQ(board.output.find("Short test message"), std::string::npos) << board.output;

  // The other spelling, --board=1, with JSON: now the board 1 messages are in and the note on
  // board 3 is out.
  RunResult j = show({"base", dir.path(), "--json", "--text", "--board=1"}, "");
  EXPECT_EQ(j.exitCode, 0) << j.output;
  EXPECT_NE(j.output.find("\"subject\": \"A longer message\""), std::string::npos);
  EXPECT_NE(j.output.find("\"text\": \"\\u0001MSGID: 2:250/1 6b2a85a9\\r"), std::string::npos)
      << j.output;
  EXPECT_EQ(j.output.find("Private note"), std::string::npos);
}

// Each case damages one file of a fresh copy and lists the problems that must follow from it. One
// fault can surface in several places, so a case may expect more than one message.
TEST(ShowBase, InconsistenciesAreReportedInsteadOfTrusted) {
  struct Case {
    const char* name;
    const char* file;
    size_t keep;  // bytes of the file kept; npos = change a byte instead
    size_t at;
    char value;
    int exitCode;
    std::vector<std::string> expected;
  };
  // Marks the cases that keep the whole file and change the byte `at` to `value`; the others are
  // cut to `keep` bytes.
  const size_t all = std::string::npos;
  // MSGHDR.BBS records take 187 bytes: 700 is three of them and 139 bytes of the fourth, the one
  // message on board 7, so that board drops to 0. Seven 256-byte blocks are numbered 0 to 6, so
  // blocks 7 and 8 are gone. Byte 4 of MSGINFO.BBS is the low byte of the total, changed from 4 to
  // 9. 187 + 26 is the board byte of record 1.
  const Case cases[] = {
      {"truncated MSGHDR.BBS", "msghdr.bbs", 700, 0, 0, 1,
       {"MSGHDR.BBS ends with a cut-off record: 139 of its 187 bytes",
        "MSGIDX.BBS holds 4 records, MSGHDR.BBS 3: the files are no longer parallel",
        "MSGINFO.BBS counts 4 messages in all, the headers hold 3",
        "board 7: MSGINFO.BBS counts 1 messages, the headers hold 0"}},
      {"blocks past MSGTXT.BBS", "msgtxt.bbs", 7 * 256, 0, 0, 1,
       {"message #3 (record 2): text blocks 7 to 7 lie past the end of MSGTXT.BBS (7 blocks)",
        "message #4 (record 3): text blocks 8 to 8 lie past the end of MSGTXT.BBS (7 blocks)"}},
      {"total that disagrees", "msginfo.bbs", all, 4, 9, 1,
       {"MSGINFO.BBS counts 9 messages in all, the headers hold 4"}},
      {"short MSGINFO.BBS", "msginfo.bbs", 100, 0, 0, 1,
       {"MSGINFO.BBS holds 100 bytes, less than its 406-byte record"}},
      {"board outside the range", "msghdr.bbs", all, 187 + 26, char(250), 1,
       {"message #2 (record 1) is on board 250, outside 1 to 200",
        "record 1: MSGIDX.BBS says #2 on board 1, the header #2 on board 250"}},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so that no damage carries over to the next one.
    TempDir dir;
    copyEditorBase(dir);
    std::string bytes = readFile(dir.file(c.file));
    if (c.keep == all) bytes[c.at] = c.value;
    else bytes.resize(c.keep);
    writeFile(dir.file(c.file), bytes);
    RunResult r = show({"base", "."}, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.output;
    for (const auto& e : c.expected) {
      // The prefix is part of the search: the same text given as a note would not pass.
      EXPECT_NE(r.output.find("Problem: " + e), std::string::npos) << c.name << ": " << e << "\n"
                                                                   << r.output;
    }
    // Without a directory the base is looked for in the current one, so this covers the default as
    // well as the JSON output.
    RunResult j = show({"base", "--json", "--text"}, dir.path());
    EXPECT_EQ(j.exitCode, c.exitCode) << c.name;
  }
  // No files at all is not the same as a damaged base: it gives code 2.
  TempDir empty;
  RunResult none = show({"base"}, empty.path());
  EXPECT_EQ(none.exitCode, 2) << none.output;
  EXPECT_NE(none.output.find("no message base files in the current directory"), std::string::npos);
}

// Gives each test a VORLAN.DUP made by vorlan itself, with a copy of its bytes in `dupe` to damage
// or compare.
class ShowDupes : public ::testing::Test {
 protected:
  // A real run tosses one echomail message: VORLAN.DUP holds one entry.
  void SetUp() override {
    writeFile(dir.file("VORLAN.CTL"), "AKA 2:250/100\r\n");
    // Two areas, but the packet has echomail for the first one only, so the second must be listed
    // with 0 entries. The netmail in the packet adds no entry.
    writeFile(dir.file("AREAS.BBS"), "1 FIDO.TECH 2:250/1\r\n2 LOCAL.CHAT 2:250/1\r\n");
    makePacket(dir, "00000001.PKT", kEchoPacket);
    RunResult r = runProgram("vorlan", {"00000001.PKT"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    dupe = readFile(dir.file("VORLAN.DUP"));
    // 16 header bytes, 255 names of 20, 2048 chain heads of 2 and 10920 entries of 6 bytes add up
    // to 74732. The damage tests compute offsets from this layout, so another size has to stop
    // them here.
    ASSERT_EQ(dupe.size(), 74732u);
  }
  TempDir dir;
  std::string dupe;
};

// One entry of 10920 is under 0.01 percent and so prints as 0.0%. With a single entry there is one
// used chain, and both its longest and its average length are 1.
TEST_F(ShowDupes, HeaderAreasRingAndChains) {
  RunResult r = show({"dupes"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  expectLines(r.output, {
                            "  Header: version 1, 255 name slots of 20 bytes, 2048 chains, 10920 "
                            "entries, next entry 2",
                            "  Ring:   1 of 10920 entries used (0.0%), not yet full",
                            "  Areas:  2",
                            "      1  FIDO.TECH                1 entries",
                            "      2  LOCAL.CHAT               0 entries",
                            "  Chains: 1 of 2048 used, 1 entries on them, longest 1, average 1.00",
                        });
  // Names the file explicitly and in lower case, where the first run relied on the default name.
  RunResult j = show({"dupes", "vorlan.dup", "--json"}, dir.path());
  EXPECT_EQ(j.exitCode, 0) << j.output;
  EXPECT_NE(j.output.find("\"name\": \"FIDO.TECH\""), std::string::npos) << j.output;
  EXPECT_NE(j.output.find("\"average\": 1.00"), std::string::npos) << j.output;
}

TEST_F(ShowDupes, DamagedFilesAreReported) {
  std::string brokenHead = dupe;
  // The chain heads start right after the header and the name slots, at 16 + 5100 = 5116.
  const size_t heads = 16 + 255 * 20;
  // Steps through the two-byte heads to the first one that is not zero. The fixture's single entry
  // guarantees that there is one, so the loop ends.
  size_t used = heads;
  while (brokenHead[used] == 0 && brokenHead[used + 1] == 0) used += 2;
  brokenHead[used] = 0x30;  // 0x7530 = 30000, past the 10920 entries
  brokenHead[used + 1] = 0x75;
  // Exactly as long as a real file, so it has to be refused for its contents and not for its size.
  std::string garbage(74732, '\x5a');
  // 9212 is where the ring starts (5116 + 2048 * 2), so the third case keeps the header, names and
  // chain heads but just 100 bytes of entries: damage with code 1. With 10 bytes not even the
  // header is complete, which gives code 2.
  const struct {
    const char* name;
    std::string bytes;
    int exitCode;
    const char* expected;
  } cases[] = {
      {"garbage", garbage, 2, "not a duplicate database vorlan keeps"},
      {"too short for a header", dupe.substr(0, 10), 2, "the header is cut short: 10 of 16 bytes"},
      {"cut short", dupe.substr(0, 9212 + 100), 1,
       "the file is cut short: 9312 of 74732 bytes"},
      {"chain head past the ring", brokenHead, 1, "1 chain link(s) point outside the ring"},
  };
  for (const auto& c : cases) {
    writeFile(dir.file("VORLAN.DUP"), c.bytes);
    RunResult r = show({"dupes"}, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.name << "\n" << r.output;
    // Even a damaged file must be left byte for byte as it was; vlshow reports and does not
    // repair.
    EXPECT_EQ(readFile(dir.file("VORLAN.DUP")), c.bytes) << c.name;
  }
}

TEST(ShowCommandLine, VersionHelpAndErrorsEndAsScriptsExpect) {
  TempDir dir;
  RunResult version = show({"--version"}, dir.path());
  EXPECT_EQ(version.exitCode, 0);
  // Compared as a whole, so nothing else may be printed along with the version.
  EXPECT_EQ(version.output, "vlshow " VORLAN_VERSION "\r\n");
  RunResult help = show({"--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  // rfind from position 0 tests for a prefix: the usage must come first, with no banner before it.
  EXPECT_EQ(help.output.rfind("Usage:  vlshow packet FILE...", 0), 0u) << help.output;
  // The error goes to standard error; only the usage follows it there.
  RunResult wrong = runProgram("/bin/sh", {"-c", "\"$0\" frobnicate 2>/dev/null", test::binaryPath("vlshow")},
                               dir.path());
  // The shell gets the path of vlshow as $0 and drops standard error, so `output` holds standard
  // output alone, while the exit code is still that of vlshow.
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.output, "") << "nothing on standard output";
}

}  // namespace
}  // namespace vorlan::show
