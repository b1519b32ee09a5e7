// vlpack end to end: the real program on bases that vorlan and an editor
// wrote, judged by the independent base checker.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/directory_lock.h"
#include "support/base_checker.h"
#include "support/pack_fixture.h"

namespace vorlan::test {
namespace {

// Keyed by subject because a pack changes the numbers. Subjects must be unique within a test: a
// later duplicate would replace the earlier text.
std::map<std::string, std::string> textsBySubject(const BaseCheck& c) {
  std::map<std::string, std::string> out;
  for (const CheckedMessage& m : c.messages) out[m.subject] = m.text;
  return out;
}

// Rebuilds a whole row of the report with its column widths, so that a wrong count in one column
// fails the search. The widths must follow the report's layout.
std::string boardLine(int board, const char* area, unsigned before, unsigned deleted, unsigned old,
                      unsigned many, unsigned waiting, unsigned after) {
  char line[160];
  std::snprintf(line, sizeof line, "%5d %-19s %7u %8u %8u %8u %8u %7u", board, area, before, deleted,
                old, many, waiting, after);
  return line;
}

class PackProgram : public ::testing::Test {
 protected:
  // Board 1: T1 too old, T2 beyond KEEP 3, T3 deleted, T4 and T5 kept, and
  // an old local message that waits to be exported. Board 2: C1 too old.
  void SetUp() override {
    // The messages get the numbers 1 to 7 in this order and the local one gets 8; later
    // expectations rest on that.
    p.toss({{"FIDO.TECH", "T1", "2024-01-05 10:00:00"}, {"FIDO.TECH", "T2", "2024-05-01 10:00:00"},
            {"FIDO.TECH", "T3", "2024-06-10 10:00:00"}, {"FIDO.TECH", "T4", "2024-06-20 10:00:00"},
            {"FIDO.TECH", "T5", "2024-06-25 10:00:00"}, {"FIDO.CHAT", "C1", "2024-02-01 10:00:00"},
            {"FIDO.CHAT", "C2", "2024-06-28 10:00:00"}});
    // As old as T1, so only its waiting state can save it from DAYS 60.
    p.postLocal(1, "Local waiting", "2024-01-02 10:00:00");
    p.remove("T3");
    // Links both ways: the first message's word at 4 names the second, the second's word at 2
    // names the first. T2 will be purged, which gives one link to cut, while T4 and T5 stay and
    // give links to renumber.
    p.link("T2", "T4");
    p.link("T4", "T5");
    // User 0 points at two messages that will go, user 1 at one that stays.
    p.writeLastRead({{{1, uint16_t(p.numberOf("T3"))}, {2, uint16_t(p.numberOf("C1"))}},
                     {{1, uint16_t(p.numberOf("T5"))}}});
    // The FIDO.TECH line sets only KEEP, yet T1 is expected to go by age: the DAYS of DEFAULT
    // still applies to that board.
    writeFile(p.path("VLPACK.CTL"), "; nightly\r\nDEFAULT DAYS 60\r\nFIDO.TECH KEEP 3\r\n");
  }
  PackSystem p;
};

TEST_F(PackProgram, DryRunReportsAndChangesNothing) {
  const auto before = p.files();
  const RunResult r = p.pack({"--dry-run"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(p.files(), before);
  // Six less T3 deleted, T1 too old and T2 beyond the count leaves 3. The waiting column is not
  // subtracted. The waiting message does fill one of the three KEEP places, since T2 would
  // otherwise stay beside T4 and T5.
  EXPECT_NE(r.output.find(boardLine(1, "FIDO.TECH", 6, 1, 1, 1, 1, 3)), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(boardLine(2, "FIDO.CHAT", 2, 0, 1, 0, 0, 1)), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Messages: 8 before, 4 after, numbered 1 to 4"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Dry run: nothing was changed."), std::string::npos) << r.output;
}

TEST_F(PackProgram, PurgesPacksAndMovesWhatPointsAtMessages) {
  const BaseCheck before = checkBase(p.base());
  // Checked before the pack, so that a fault found afterwards can be laid to the pack and not to
  // the toss.
  ASSERT_TRUE(before.consistent()) << before.report();
  const auto textBefore = textsBySubject(before);
  const int blocksBefore = static_cast<int>(readFile(p.base() + "/MSGTXT.BBS").size() / 256);

  const RunResult r = p.pack({});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("The message base is packed."), std::string::npos) << r.output;
  const BaseCheck after = checkBase(p.base());
  ASSERT_TRUE(after.consistent()) << after.report();

  std::vector<std::string> subjects;
  for (const CheckedMessage& m : after.messages) subjects.push_back(m.subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"T4", "T5", "C2", "Local waiting"}));
  for (const CheckedMessage& m : after.messages) EXPECT_EQ(m.text, textBefore.at(m.subject)) << m.subject;
  EXPECT_EQ(p.numberOf("T4"), 1);
  EXPECT_EQ(p.numberOf("Local waiting"), 4);
  const std::string info = readFile(p.base() + "/MSGINFO.BBS");
  // The word at byte 0 is the lowest message number, the one at byte 2 the highest.
  EXPECT_EQ(get16(info, 0), 1);
  EXPECT_EQ(get16(info, 2), 4);
  EXPECT_LT(readFile(p.base() + "/MSGTXT.BBS").size() / 256, static_cast<size_t>(blocksBefore));
  // A finished pack must leave neither its temporaries nor other working files of its own in the
  // base directory.
  for (const std::string& name : listDir(p.base())) {
    EXPECT_EQ(name.find(".VLP"), std::string::npos) << name;
    EXPECT_EQ(name.find("VLPACK"), std::string::npos) << name;
  }

  // Reply links follow the renumbering; a link to a purged message is cut.
  EXPECT_EQ(p.headerWord("T4", 2), 0) << "T2 is gone";
  EXPECT_EQ(p.headerWord("T4", 4), 2) << "T5";
  EXPECT_EQ(p.headerWord("T5", 2), 1) << "T4";
  // Read stays read, unread stays unread: user 0 had read up to the deleted
  // T3 on board 1 (now nothing of the kept is at or below it) and C1 on
  // board 2 (#6: T5, now #2, is the highest kept below, and C2 is still unread).
  const auto lastRead = p.lastRead();
  ASSERT_EQ(lastRead.size(), 2u);
  // Pointer 3 on board 1 falls to 0, and a zero pointer does not show in this map; pointer 6 on
  // board 2 becomes 2.
  EXPECT_EQ(lastRead[0], (std::map<int, uint16_t>{{2, 2}}));
  EXPECT_EQ(lastRead[1], (std::map<int, uint16_t>{{1, 2}}));
  // The editor's slot of the waiting message moved with it.
  EXPECT_EQ(p.echomailSlots(), (std::vector<uint16_t>{static_cast<uint16_t>(p.recordOf("Local waiting"))}));

  // Packing the packed base again with the same rules removes nothing.
  const auto packed = p.files();
  const RunResult again = p.pack({});
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(p.files(), packed);
}

TEST_F(PackProgram, NetmailListedInNetmailBbsWaitsAndMovesWithItsSlot) {
  std::string slots;
  // T1 would go by age, so the listing alone has to save it.
  put16(slots, static_cast<uint16_t>(p.recordOf("T1")));
  writeFile(p.base() + "/NETMAIL.BBS", slots);
  const RunResult r = p.pack({});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(p.recordOf("T1"), 0) << "too old, but listed for the mail program: never purged";
  // T1 is the first record before and after the pack, so its entry stays 0 and does not count as
  // moved.
  EXPECT_NE(r.output.find("NETMAIL.BBS: 1 entries, 0 moved or dropped"), std::string::npos) << r.output;
  const std::string after = readFile(p.base() + "/NETMAIL.BBS");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(get16(after, 0), p.recordOf("T1"));
  EXPECT_TRUE(checkBase(p.base()).consistent());
}

TEST_F(PackProgram, CommandLineLimitsOverrideTheRulesForOneRun) {
  // --no-purge sets the rules of VLPACK.CTL aside, so of the eight messages just the deleted T3
  // goes.
  RunResult r = p.pack({"--no-purge", "--keep-numbers"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(checkBase(p.base()).messages.size(), 7u) << "only the deleted one went";
  EXPECT_EQ(p.numberOf("Local waiting"), 8) << "numbers kept";
  // With numbers kept LASTREAD.BBS is not rewritten, and 5 is still the number of T5.
  EXPECT_EQ(p.lastRead()[1], (std::map<int, uint16_t>{{1, 5}}));
  // Runs on the base the first pack left. Days 0 lifts the age limit for FIDO.CHAT, so C1 goes as
  // the older of two under keep 1 and not for its date. The lower-case tag also shows that area
  // tags match in either case.
  r = p.pack({"--board", "fido.chat", "--keep", "1", "--days", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(p.recordOf("C1"), -1);
  EXPECT_EQ(p.recordOf("T1"), -1) << "board 1 still by VLPACK.CTL";
  EXPECT_TRUE(checkBase(p.base()).consistent());
}

TEST(PackCommandLine, HelpVersionAndUsageErrors) {
  PackSystem p;
  RunResult r = p.pack({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("Usage: vlpack"), std::string::npos);
  r = p.pack({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("vlpack 1.0"), std::string::npos);
  // Exit code 2 marks errors that the command line shows by itself; 1 marks those found once the
  // configuration or the rules are consulted.
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  } cases[] = {
      {{"--bogus"}, 2, "unknown option \"--bogus\""},
      {{"--keep", "many"}, 2, "--keep takes a number of messages"},
      {{"--board", "1"}, 2, "neither is given"},
      {{"--no-purge", "--days", "3"}, 2, "contradict"},
      {{"--board", "FIDO.NONE", "--keep", "3"}, 1, "neither a board"},
      {{"--rules", "MISSING.CTL"}, 1, "cannot find the rules file"},
  };
  for (const Case& c : cases) {
    r = p.pack(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << c.args[0] << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  // The misspelt tag stands on the second line. The run must stop and name that line, as skipping
  // it would purge the board by the wrong limit.
  writeFile(p.path("VLPACK.CTL"), "DEFAULT KEEP 5\r\nFIDO.TEHC KEEP 3\r\n");
  r = p.pack({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("VLPACK.CTL line 2: \"FIDO.TEHC\" is neither"), std::string::npos) << r.output;
  // Even a dry run needs the control file.
  std::remove(p.path("VORLAN.CTL").c_str());
  r = p.pack({"--dry-run"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("no VORLAN.CTL"), std::string::npos) << r.output;
}

// A pack never runs under a toss: the system directory's lock is vorlan's,
// and a base in two spellings is no base to pack.
TEST(PackGuards, ABusySystemDirectoryAndTwoSpellingsChangeNothing) {
  PackSystem p;
  p.toss({{"FIDO.TECH", "G1", "2024-06-01 10:00:00"}});
  // With no wait allowed, the pack gives up at once on a held lock instead of stalling the test.
  p.system().writeControl("LOCKWAIT 0\r\n");
  const auto before = p.files();
  {
    platform::DirectoryLock held;
    // The test holds the lock itself, in place of a running vorlan, and keeps it until the files
    // have been compared.
    ASSERT_EQ(platform::lockDirectory(p.path(""), 0, held), 0);
    const RunResult r = p.pack({});
    EXPECT_EQ(r.exitCode, 75) << r.output;
    EXPECT_NE(r.output.find("another run is busy in this directory"), std::string::npos) << r.output;
    EXPECT_EQ(p.files(), before);
    platform::unlockDirectory(held);
  }
  // An empty file is enough to make a second spelling. This needs a file system that tells case
  // apart; elsewhere the write would empty MSGHDR.BBS itself.
  writeFile(p.base() + "/msghdr.bbs", "");
  const RunResult r = p.pack({});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("two message bases in QBBS/: MSGHDR.BBS and msghdr.bbs"), std::string::npos) << r.output;
  EXPECT_EQ(p.files(), before);
  std::remove((p.base() + "/msghdr.bbs").c_str());
  // The same base packs once the stray file is gone, so the earlier refusals left nothing behind
  // that blocks a run.
  EXPECT_EQ(p.pack({}).exitCode, 0);
}

// The base an editor on Linux wrote, under its lower-case names.
TEST(PackEditorBase, KeepsTheEditorsFilesAndWaitingMail) {
  PackSystem p;
  // Clears the fixture's own base first, so that no upper-case files mix with the lower-case set
  // copied in.
  std::filesystem::remove_all(p.base());
  std::filesystem::copy(sourcePath("tests/fixtures/hudson-editor"), p.base());
  const BaseCheck before = checkBase(p.base());
  ASSERT_TRUE(before.consistent()) << before.report();
  const auto original = listDir(p.base());

  RunResult r = p.pack({"--keep", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(listDir(p.base()), original) << "no second, upper-case set";
  // msginfo.bbs is not in this list because the pack does change it, as the check after the loop
  // shows.
  for (const char* f : {"msghdr.bbs", "msgtxt.bbs", "msgidx.bbs", "msgtoidx.bbs", "echomail.bbs"}) {
    EXPECT_EQ(readFile(p.base() + "/" + f), readFile(sourcePath("tests/fixtures/hudson-editor/") + f))
        << f << ": all four wait to be exported, so nothing moved";
  }
  EXPECT_EQ(get16(readFile(p.base() + "/msginfo.bbs"), 0), 1) << "lowMessage set";

  // Exported as vorlan does it: sent, no longer waiting, ECHOMAIL.BBS gone.
  std::string headers = readFile(p.base() + "/msghdr.bbs");
  // Walks the 187-byte header records. Every one is changed, since a message still waiting would
  // survive --keep 1 and spoil the count below.
  for (size_t at = 0; at < headers.size(); at += 187) {
    headers[at + 24] = static_cast<char>(headers[at + 24] & ~0x20);
    headers[at + 25] = static_cast<char>(headers[at + 25] | 0x02);
  }
  writeFile(p.base() + "/msghdr.bbs", headers);
  // A message listed there counts as waiting whatever its attributes say, so the list has to go
  // too.
  std::remove((p.base() + "/echomail.bbs").c_str());
  r = p.pack({"--keep", "1", "--board", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const BaseCheck after = checkBase(p.base());
  ASSERT_TRUE(after.consistent()) << after.report();
  ASSERT_EQ(after.messages.size(), 3u);
  // The purged message was the first, so after[i] pairs with before[i + 1] here and in the loop.
  EXPECT_EQ(after.messages[0].subject, before.messages[1].subject) << "the older of board 1 went";
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(after.messages[i].text, before.messages[i + 1].text);
    EXPECT_EQ(after.messages[i].number, static_cast<int>(i + 1));
  }
  // The one name less is echomail.bbs, removed above: a pack does not create a list that was
  // absent.
  EXPECT_EQ(listDir(p.base()).size(), original.size() - 1);
}

// One kind of damage: apply edits the files under base, and says is a piece of the problem text
// that the refusal must print.
struct Damage {
  const char* name;
  void (*apply)(const std::string& base);
  const char* says;
  size_t messagesAfterRepair;
};

void appendBytes(const std::string& file, size_t n) { writeFile(file, readFile(file) + std::string(n, 'z')); }
// The file must hold at least n bytes: with fewer the unsigned difference wraps round and substr
// keeps everything.
void cutBytes(const std::string& file, size_t n) {
  const std::string data = readFile(file);
  writeFile(file, data.substr(0, data.size() - n));
}

// Each entry damages a single file of the four-message base, so the reported problem can be traced
// to it. The lambdas capture nothing, which lets them convert to the plain function pointer in
// Damage. Names become part of test names and must stay letters and digits.
const Damage kDamages[] = {
    {"TornHeader", [](const std::string& b) { appendBytes(b + "/MSGHDR.BBS", 100); }, "MSGHDR.BBS ends in a torn record", 4},
    {"IndexBehind", [](const std::string& b) { cutBytes(b + "/MSGIDX.BBS", 3); }, "parallel files out of step: 4 headers", 4},
    {"ToIndexAnother",
     [](const std::string& b) {
       std::string t = readFile(b + "/MSGTOIDX.BBS");
       // Changes the first letter of the name in the second 36-byte record, just past its length
       // byte. Records count from 0, hence header 1 in the report.
       t[37] = 'Q';
       writeFile(b + "/MSGTOIDX.BBS", t);
     },
     "header 1: MSGTOIDX.BBS names another addressee", 4},
    {"InfoTotal",
     [](const std::string& b) {
       std::string i = readFile(b + "/MSGINFO.BBS");
       // The low byte of the total, raised from 4 to 9.
       i[4] = 9;
       writeFile(b + "/MSGINFO.BBS", i);
     },
     "MSGINFO.BBS counts 9 messages, the headers hold 4", 4},
    {"InfoShort", [](const std::string& b) { cutBytes(b + "/MSGINFO.BBS", 306); }, "MSGINFO.BBS holds 100 bytes", 4},
    {"TextCut", [](const std::string& b) { cutBytes(b + "/MSGTXT.BBS", 256); }, "lie past the end of MSGTXT.BBS", 4},
    {"IndexNumber",
     [](const std::string& b) {
       std::string i = readFile(b + "/MSGIDX.BBS");
       // Entries are three bytes long, so this is the low byte of the second entry's number; its
       // board byte stays as it was.
       i[3] = 40;
       writeFile(b + "/MSGIDX.BBS", i);
     },
     "header 1: MSGIDX.BBS says message 40 on board 1", 4},
};

class DamagedBase : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedBase, IsRefusedUnchangedAndRepairedOnlyWhenAsked) {
  PackSystem p;
  p.toss({{"FIDO.TECH", "D1", "2024-06-01 10:00:00"}, {"FIDO.TECH", "D2", "2024-06-02 10:00:00"},
          {"FIDO.TECH", "D3", "2024-06-03 10:00:00"}, {"FIDO.CHAT", "D4", "2024-06-04 10:00:00"}});
  GetParam().apply(p.base());
  const auto damaged = p.files();
  // Both runs use the same damaged base, which works only because neither may change it. A dry run
  // is refused just like a real one.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--dry-run"}}) {
    const RunResult r = p.pack(args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("is damaged; nothing was changed"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(GetParam().says), std::string::npos) << r.output;
    EXPECT_EQ(p.files(), damaged);
  }
  const RunResult r = p.pack({"--repair"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(std::string("Repairing: ")), std::string::npos) << r.output;
  const BaseCheck after = checkBase(p.base());
  EXPECT_TRUE(after.consistent()) << after.report();
  // Four in each case: a repair rebuilds what surrounds the messages and drops none, not even the
  // one whose text was cut short.
  EXPECT_EQ(after.messages.size(), GetParam().messagesAfterRepair);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedBase, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlan::test
