// vlpost end to end: a message posted with it is exported by the next vorlan
// run and reaches every downlink of its area; netmail lands in MAILPATH for
// the mailer; several posters and a BBS editor share a base under MULTI; the
// command line's answers go where scripts expect them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "e2e/toss_fixture.h"
#include "support/base_checker.h"
#include "support/test_packet_reader.h"

namespace vorlan::test {
namespace {

// Handed to vlpost by post(), so the stored dates and times can be compared with exact text such
// as 03-01-26 and 12:00.
const std::map<std::string, std::string> kClock = {{"VORLAN_CLOCK", "2026-03-01 12:00:00"}};

// Takes two bytes at a time: four bytes give two words, five bytes also give two because an odd
// last byte is dropped, and an empty file gives an empty vector. Testing i + 1 < size() avoids
// size() - 1, which would wrap around for an empty string.
std::vector<uint16_t> wordsOf(const std::string& bytes) {
  std::vector<uint16_t> w;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) w.push_back(get16(bytes, i));
  return w;
}

// Runs vlpost in the system directory, so relative names such as text.txt are found there.
// Standard output and standard error come back separately, which lets the tests check what goes to
// each.
RunResult post(const TossSystem& s, const std::vector<std::string>& args, const std::string& input = "") {
  return runProgramApart("vlpost", args, s.path(""), input, kClock);
}

TEST(Post, EchomailIsExportedByTheNextRunToEveryDownlink) {
  // Board 1 has two downlinks and board 2 has none, so a message posted to board 2 must stay out
  // of the export list.
  TossSystem s("MULTI\r\n", "1 FIDO.TECH 2:250/1 2:250/2\r\n2 LOCAL.CHAT\r\n");
  writeFile(s.path("text.txt"), "Hello downlinks,\nthis came from vlpost.\n");
  // The area is given in lower case on purpose; the answer below spells it as AREAS.BBS does.
  RunResult r = post(s, {"--area", "fido.tech", "--from", "John Sysop", "--subject", "Posted here",
                         "--origin", "The Test BBS", "text.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_EQ(r.output, "Message #1 on board 1 (FIDO.TECH), listed in ECHOMAIL.BBS for the export\r\n");
  EXPECT_EQ(r.errors, "");
  // A second one from standard input, and one on a board no echo area uses.
  r = post(s, {"-a", "FIDO.TECH", "-s", "From a pipe", "-t", "Jane"}, "Piped text\r\n");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  r = post(s, {"-b", "2", "-s", "Local only"}, "Stays here\n");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // The list holds record numbers counted from zero, so messages #1 and #2 appear as 0 and 1. The
  // third message, record 2, is missing because LOCAL.CHAT has no downlink.
  EXPECT_EQ(wordsOf(readFile(s.path("QBBS/ECHOMAIL.BBS"))), (std::vector<uint16_t>{0, 1}));

  std::vector<BoardMessage> board = s.board();
  ASSERT_EQ(board.size(), 3u);
  // 0x60 is 0x40 plus 0x20. The 0x20 bit marks a message waiting for export and is gone after the
  // run, while the message on LOCAL.CHAT never has it and starts at 0x40.
  EXPECT_EQ(board[0].attributes, 0x60);
  EXPECT_EQ(board[0].from, "John Sysop");
  EXPECT_EQ(board[0].to, "All");
  EXPECT_EQ(board[0].postDate, "03-01-26");
  EXPECT_EQ(board[0].postTime, "12:00");
  EXPECT_EQ(board[0].text.find("\001MSGID: 2:250/100 "), 0u) << board[0].text;
  // The line feeds of text.txt are stored as carriage returns, and the tear line follows the last
  // line of text directly.
  EXPECT_NE(board[0].text.find("\rHello downlinks,\rthis came from vlpost.\r--- vlpost "), std::string::npos);
  EXPECT_NE(board[0].text.find("\r * Origin: The Test BBS (2:250/100)\r"), std::string::npos);
  EXPECT_EQ(board[2].attributes, 0x40);

  r = s.run({});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Using ECHOMAIL.BBS to scan outbound messages"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" 1: FIDO.TECH 2:250/1 2:250/2 "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" 2: FIDO.TECH 2:250/1 2:250/2 "), std::string::npos) << r.output;
  // The run uses up the list and removes it, so the second run further down starts without one.
  EXPECT_FALSE(exists(s.path("QBBS/ECHOMAIL.BBS")));

  // Subjects are grouped by destination node, so the order in which the packet files are listed
  // does not matter, but the order of messages for each downlink does.
  std::map<uint16_t, std::vector<std::string>> received;
  for (const std::string& name : listDir(s.path("TEMP"))) {
    const PacketContents p = readPacketFile(s.path("TEMP/" + name));
    for (const PackedMessage& m : p.messages) {
      received[p.destNode].push_back(m.subject);
      EXPECT_EQ(m.text.find("AREA:FIDO.TECH\r\001MSGID: 2:250/100 "), 0u) << m.text;
      // The net number is written once for all three nodes: both downlinks, 1 and 2, and this
      // system, 100.
      EXPECT_NE(m.text.find("SEEN-BY: 250/1 2 100\r"), std::string::npos) << m.text;
      if (m.subject == "Posted here") {
        EXPECT_EQ(m.from, "John Sysop");
        EXPECT_NE(m.text.find("\rthis came from vlpost.\r--- vlpost "), std::string::npos) << m.text;
      }
    }
  }
  const std::vector<std::string> both = {"Posted here", "From a pipe"};
  EXPECT_EQ(received[1], both);
  EXPECT_EQ(received[2], both);
  // Two keys mean that no packet went to a node other than 1 and 2.
  EXPECT_EQ(received.size(), 2u);
  board = s.board();
  EXPECT_EQ(board[0].attributes, 0x40);  // exported: no longer waiting
  EXPECT_EQ(board[1].attributes, 0x40);

  // Nothing is sent twice.
  r = s.run({});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("FIDO.TECH 2:250/1"), std::string::npos) << r.output;
}

TEST(Post, NetmailLandsInMailpathForTheMailer) {
  TossSystem s("", "1 FIDO.TECH 2:250/1\r\n");
  // Occupies number 1, so vlpost has to choose 2.MSG. The 190 NULs stand in the place of a message
  // header, whose text begins at offset 190.
  writeFile(s.path("MAIL/1.MSG"), std::string(190, '\0') + "taken");
  RunResult r = post(s, {"-n", "2:250/1.3", "-t", "Jane Doe", "-s", "Hello Jane", "-p", "--crash",
                         "--kill-sent", "-"},
                     "Line one\nLine two\n");
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_EQ(r.output, "Netmail to 2:250/1.3 stored as MAIL/2.MSG\r\n");

  const std::string msg = readFile(s.path("MAIL/2.MSG"));
  // Must stop the test here, because the reads below use fixed offsets up to 186 and would run
  // past the end of a shorter file.
  ASSERT_GT(msg.size(), 190u);
  // No --from was given, so the sender is the default name.
  EXPECT_EQ(toss_detail::cString(msg, 0, 36), "Sysop");
  EXPECT_EQ(toss_detail::cString(msg, 36, 36), "Jane Doe");
  EXPECT_EQ(toss_detail::cString(msg, 72, 72), "Hello Jane");
  EXPECT_EQ(toss_detail::cString(msg, 144, 20), "01 Mar 26  12:00:00");
  EXPECT_EQ(get16(msg, 166), 1u);    // destination node
  EXPECT_EQ(get16(msg, 168), 100u);  // origin node
  EXPECT_EQ(get16(msg, 172), 250u);  // origin net
  EXPECT_EQ(get16(msg, 174), 250u);  // destination net
  EXPECT_EQ(get16(msg, 176), 2u);    // destination zone
  EXPECT_EQ(get16(msg, 178), 2u);    // origin zone
  EXPECT_EQ(get16(msg, 180), 3u);    // destination point
  // The sum of 0x0100, 0x0080, 0x0002 and 0x0001, in the order local, kill/sent, crash, private.
  EXPECT_EQ(get16(msg, 186), 0x0183u);  // local, kill/sent, crash, private
  const std::string text = msg.substr(190);
  // INTL names the destination first and carries no point number, so point 3 of 2:250/1.3 has to
  // travel in TOPT.
  EXPECT_EQ(text.find("\001INTL 2:250/1 2:250/100\r\001TOPT 3\r\001MSGID: 2:250/100 "), 0u) << text;
  EXPECT_NE(text.find("\rLine one\rLine two\r--- vlpost "), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\0');

  // The next run leaves it to the mailer.
  r = s.run({});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFile(s.path("MAIL/2.MSG")), msg);
}

TEST(Post, AnswersOfTheCommandLine) {
  // Board number 0 makes PASS.THRU an area without a board, so vlpost has nowhere to store a
  // message for it.
  TossSystem s("", "1 FIDO.TECH 2:250/1\r\n0 PASS.THRU 2:250/1\r\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* error;  // on standard error; nullptr: none
  };
  // Exit code 2 answers a mistake in the command line itself, such as board 300 or an address
  // without a node. Exit code 1 answers a well-formed command that fails on the area list or the
  // text file.
  const std::vector<Case> cases = {
      {{"-s", "No destination"}, 2, "vlpost: say where the message goes"},
      {{"-n", "2:250.10"}, 2, "vlpost: --netmail takes a full address"},
      {{"-a", "FIDO.TECH", "--bogus"}, 2, "vlpost: unknown option \"--bogus\""},
      {{"-b", "300"}, 2, "vlpost: --board takes a board number from 1 to 200"},
      {{"-a", "NO.SUCH"}, 1, "vlpost: no area NO.SUCH in AREAS.BBS"},
      {{"-a", "PASS.THRU"}, 1, "vlpost: area PASS.THRU is passed through"},
      {{"-a", "FIDO.TECH", "missing.txt"}, 1, "vlpost: cannot read \"missing.txt\" (error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult r = post(s, c.args, "text\n");
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors.find(c.error), 0u) << r.errors;
  }
  // Each case had text waiting on standard input, so an empty board shows that the refusals stored
  // nothing.
  EXPECT_TRUE(s.board().empty());

  // --help and --version answer on standard output, read no configuration
  // and leave nothing behind.
  TempDir empty;
  RunResult r = runProgramApart("vlpost", {"--help"}, empty.path(), "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output.find("Usage: vlpost [options]"), 0u) << r.output;
  EXPECT_EQ(r.errors, "");
  r = runProgramApart("vlpost", {"--version"}, empty.path(), "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, std::string("vlpost ") + kVersion + "\n");
  EXPECT_TRUE(listDir(empty.path()).empty());
  // Without a control file: the fatal error, exit code 1.
  r = runProgramApart("vlpost", {"-b", "1"}, empty.path(), "text\n");
  EXPECT_EQ(r.exitCode, 1);
  // This error is looked for on standard output, unlike the answers in the table above, which come
  // on standard error.
  EXPECT_NE(r.output.find("Error 2 opening control file \"VORLAN.CTL\""), std::string::npos) << r.output;
}

// Posters and a BBS editor (tools/bbs_post.py, which locks bytes 406-407 of
// MSGINFO.BBS as editors do) at the same time on one base: every message is
// there once, and ECHOMAIL.BBS lists every one of them, sorted.
TEST(Post, PostersAndAnEditorShareTheBaseUnderMulti) {
  constexpr int kPosters = 12;
  constexpr int kEditorMessages = 12;
  TossSystem s("MULTI\r\n", "1 FIDO.TECH 2:250/1\r\n2 FIDO.CHAT 2:250/1\r\n");
  // The script gets the tools directory and the base directory as arguments. It alternates between
  // boards 1 and 2, and its texts grow from 6 characters for message 0 to 3306 for message 11, so
  // writers append messages of very different lengths.
  const std::string writer =
      "import sys\nsys.path.insert(0, sys.argv[1])\nfrom bbs_post import post_message\n"
      "for i in range(" + std::to_string(kEditorMessages) + "):\n"
      "    post_message(sys.argv[2], 1 + i % 2, 'Sysop', 'All', 'Editor %d' % i, 'Typed ' * (50 * i + 1))\n";
  // Sized before the threads start, since each thread writes its own slot without a lock; a vector
  // growing meanwhile would move the slots. The editor uses the last one, index kPosters.
  std::vector<RunResult> results(kPosters + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kPosters; ++i) {
    // The loop variable is captured by value because it changes while the thread runs. The other
    // captures are references and stay valid because all threads are joined below.
    threads.emplace_back([&, i] {
      results[i] = post(s, {"-b", std::to_string(1 + i % 2), "-s", "Poster " + std::to_string(i)},
                        std::string(300 * i + 10, 'p') + "\n");
    });
  }
  threads.emplace_back([&] {
    results[kPosters] =
        runProgram("/usr/bin/python3", {"-c", writer, sourcePath("tools"), s.path("QBBS")}, s.path(""));
  });
  // Joining comes before the first ASSERT, which returns from the test on failure; destroying a
  // thread that is still joinable would end the whole program.
  for (std::thread& t : threads) t.join();
  for (const RunResult& r : results) ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;

  const BaseCheck c = checkBase(s.path("QBBS"));
  ASSERT_TRUE(c.consistent()) << c.report();
  ASSERT_EQ(c.messages.size(), static_cast<size_t>(kPosters + kEditorMessages));
  std::map<std::string, int> seen;
  for (const CheckedMessage& m : c.messages) {
    ++seen[m.subject];
    // The shortest poster text has ten p characters, so five are enough to show that a subject
    // kept its own text and did not get an editor's.
    const bool ours = m.subject.compare(0, 6, "Poster") == 0;
    EXPECT_NE(m.text.find(ours ? "ppppp" : "Typed"), std::string::npos) << m.subject;
  }
  // The total is 24 already; 24 different subjects as well rule out one message stored twice in
  // place of a lost one.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kPosters + kEditorMessages));
  // Which writer got which record depends on timing, so only the record numbers 0 to 23 are
  // compared.
  std::vector<uint16_t> all;
  for (uint16_t r = 0; r < kPosters + kEditorMessages; ++r) all.push_back(r);
  EXPECT_EQ(wordsOf(readFile(s.path("QBBS/ECHOMAIL.BBS"))), all);
}

// A base an editor made with lower-case names gets its list appended to under
// the editor's own name, and the export finds the new message there.
TEST(Post, EditorsLowerCaseBaseKeepsItsNames) {
  TossSystem s("", "1 FIDO.TECH 2:250/1\r\n3 FIDO.PRIV 2:250/1\r\n7 FIDO.SEVEN 2:250/1\r\n");
  for (const char* name : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs",
                           "echomail.bbs"}) {
    writeFile(s.path(std::string("QBBS/") + name),
              readFile(sourcePath(std::string("tests/fixtures/hudson-editor/") + name)));
  }
  RunResult r = post(s, {"-a", "FIDO.SEVEN", "-s", "After the editor"}, "Mine\n");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // The editor's base already holds four messages, so the new one is #5 and its record number in
  // the list is 4.
  EXPECT_EQ(r.output, "Message #5 on board 7 (FIDO.SEVEN), listed in ECHOMAIL.BBS for the export\r\n");
  // The complete listing is compared, so a second file under an upper-case name would fail the
  // test.
  EXPECT_EQ(listDir(s.path("QBBS")), (std::vector<std::string>{"echomail.bbs", "msghdr.bbs", "msgidx.bbs",
                                                                 "msginfo.bbs", "msgtoidx.bbs", "msgtxt.bbs"}));
  EXPECT_EQ(wordsOf(readFile(s.path("QBBS/echomail.bbs"))), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
  r = s.run({"-O"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(" 5: FIDO.SEVEN 2:250/1 "), std::string::npos) << r.output;
}

}  // namespace
}  // namespace vorlan::test
