// MULTI: two processes on one base, and the exit routine after a fatal stop.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "msgbase/message_base.h"
#include "msgbase/message_base_io.h"
#include "msgbase/msgbase_test_fixture.h"
#include "support/base_checker.h"

namespace vorlan::test {
namespace {

std::string bodyOf(int writer, int i) {
  // Long enough to take several blocks, so that interleaved writers would
  // show up as mixed text.
  std::string line = "writer " + std::to_string(writer) + " message " + std::to_string(i);
  std::string text;
  while (text.size() < 700) text += line + "\r";
  return text;
}

// Adds `count` messages in a child process; the child ends through the
// program's own end so that the exit routine closes the base.
pid_t spawnWriter(int writer, int count) {
  pid_t pid = ::fork();
  if (pid == 0) {
    startMessageBase();
    settings.MULTI = true;
    openMessageBase();
    for (int i = 0; i < count; ++i) {
      const std::string subject = "w" + std::to_string(writer) + " #" + std::to_string(i);
      if (beginMessage(static_cast<uint16_t>(writer), "All", "Writer", subject, false) !=
          BeginResult::kStarted) {
        ::_exit(3);
      }
      const std::string body = bodyOf(writer, i);
      // Uneven pieces, as tossing appends line by line.
      for (size_t at = 0; at < body.size(); at += 37) appendText(body.substr(at, 37));
      finishMessage();
    }
    platform::terminateProgram(0);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MessageBaseTest, TwoProcessesUnderMultiEachStoreEveryMessageOnce) {
  constexpr int kEach = 250;
  settings.MULTI = true;
  openMessageBase();  // create the files before the race
  closeMessageBase();
  pid_t a = spawnWriter(1, kEach);
  pid_t b = spawnWriter(2, kEach);
  ASSERT_EQ(waitFor(a), 0);
  ASSERT_EQ(waitFor(b), 0);

  settings.MULTI = false;
  openMessageBase();
  ASSERT_EQ(headerCount(), 2 * kEach);
  const MessageInfo& info = messageBase.info;
  EXPECT_EQ(info.lowMessage, 1);
  EXPECT_EQ(info.highMessage, 2 * kEach);
  EXPECT_EQ(info.totalMessages, 2 * kEach);
  EXPECT_EQ(info.boardMessages[0], kEach);
  EXPECT_EQ(info.boardMessages[1], kEach);

  const std::string idx = base("MSGIDX.BBS");
  const std::string toIdx = base("MSGTOIDX.BBS");
  ASSERT_EQ(idx.size(), 3u * 2 * kEach);
  ASSERT_EQ(toIdx.size(), 36u * 2 * kEach);
  std::set<int> numbers;
  std::set<std::string> subjects;
  uint32_t nextBlock = 0;
  for (uint16_t r = 0; r < 2 * kEach; ++r) {
    MessageHeader h;
    ASSERT_EQ(readHeader(r, h), 0);
    EXPECT_TRUE(numbers.insert(h.messageNumber).second) << h.messageNumber;
    EXPECT_TRUE(subjects.insert(h.subject).second) << h.subject;
    EXPECT_EQ(get16(idx, 3u * r), static_cast<uint16_t>(h.messageNumber));
    EXPECT_EQ(static_cast<unsigned char>(idx[3u * r + 2]), h.board);
    EXPECT_EQ(toIdx.substr(36u * r, 4), "\x03" "All");
    // Each message's blocks follow the one before it: no block is shared.
    EXPECT_EQ(h.startBlock, nextBlock);
    nextBlock += h.blockCount;
    std::string text;
    seekTextBlock(h.startBlock);
    for (uint16_t k = 0; k < h.blockCount; ++k) {
      TextBlock block;
      readTextBlock(block);
      text.append(reinterpret_cast<const char*>(block.text), block.used);
    }
    const int writer = h.board;
    const int i = std::stoi(h.subject.substr(h.subject.find('#') + 1));
    EXPECT_EQ(text, bodyOf(writer, i)) << h.subject;
  }
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 2 * kEach);
  EXPECT_EQ(nextBlock, textBlockCount());
}

TEST_F(MessageBaseTest, BeginWaitsForAnotherProgramsLockAndRereadsTheCounts) {
  settings.MULTI = true;
  openMessageBase();
  closeMessageBase();
  // The other program: holds the lock while it adds message 41 by hand.
  platform::File other;
  ASSERT_EQ(other.open(dir.file("MSGINFO.BBS"), platform::OpenMode::kReadWrite), 0);
  ASSERT_EQ(other.lockRange(406, 2), 0);
  pid_t child = spawnWriter(3, 1);
  ::usleep(200 * 1000);  // gives the child time to reach the lock; no assertion on time
  std::string info(406, '\0');
  info[0] = 1;
  info[2] = 41;
  info[4] = 1;
  ASSERT_EQ(other.seek(0), 0);
  ASSERT_EQ(other.write(info), 0);
  writeFile(dir.file("MSGHDR.BBS"), std::string(187, '\0'));
  writeFile(dir.file("MSGIDX.BBS"), std::string(3, '\0'));
  writeFile(dir.file("MSGTOIDX.BBS"), std::string(36, '\0'));
  ASSERT_EQ(other.unlockRange(406, 2), 0);
  ASSERT_EQ(waitFor(child), 0);

  openMessageBase();
  ASSERT_EQ(headerCount(), 2);
  MessageHeader h;
  ASSERT_EQ(readHeader(1, h), 0);
  EXPECT_EQ(h.messageNumber, 42);
  EXPECT_EQ(messageBase.info.highMessage, 42);
  EXPECT_EQ(messageBase.info.totalMessages, 2);
}

// In a child: one message stored and handled, a second one begun.
void storeOneAndBeginAnother() {
  startMessageBase();
  openMessageBase();
  ASSERT_EQ(beginMessage(4, "All", "Sysop", "Subj", false), BeginResult::kStarted);
  appendText("complete one");
  finishMessage();
  confirmStoredMessage();
  markMessagesSafe();  // every copy forwarded so far on disk
  beginMessage(4, "Jane", "Sysop", "Cut off", false);
  appendText(std::string(300, 'z'));
}

// A stop takes out what the run had not handled to the end: a message whose
// own write failed (a second try on a full disk would tear it), or one stored
// whose forwarding failed. The base is as it was before that message began,
// and the next run stores it once.
TEST_F(MessageBaseTest, ExitRoutineTakesOutWhatTheStopLeftUnhandled) {
  struct Case {
    const char* what;
    void (*then)();
    size_t kept;
  } cases[] = {
      {"its own write failed", [] { msgbase_io::check(101, "writing MSGTXT.BBS"); }, 1},
      {"its forwarding failed", [] {
         finishMessage();
         platform::ioStop(101, "writing TEMP/00000001.PKT");
       },
       1},
      {"the copies forwarded since the safe point never reached the disk", [] {
         finishMessage();
         confirmStoredMessage();
         if (!withdrawMessagesSinceSafe()) std::_Exit(7);
         platform::ioStop(101, "writing TEMP/00000001.PKT");
       },
       1},
      {"handled to the end", [] {
         finishMessage();
         confirmStoredMessage();
         platform::ioStop(101, "writing TEMP/00000001.PKT");
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS", "MSGTXT.BBS"}) {
      std::remove(dir.file(name).c_str());
    }
    EXPECT_EXIT(
        {
          storeOneAndBeginAnother();
          c.then();
        },
        ::testing::ExitedWithCode(101), "");
    const BaseCheck check = checkBase(dir.path());
    EXPECT_TRUE(check.consistent()) << check.report();
    ASSERT_EQ(check.messages.size(), c.kept);
    EXPECT_EQ(base("MSGTXT.BBS").size(), c.kept == 1 ? 256u : 3u * 256);
    openMessageBase();
    EXPECT_EQ(messageBase.info.highMessage, c.kept);
    EXPECT_EQ(messageBase.info.totalMessages, c.kept);
    EXPECT_EQ(messageBase.info.boardMessages[3], c.kept);
    closeMessageBase();
    resetMessageBase();
  }
}

// Under MULTI the messages taken back out are only this run's: one that
// another program added before them stays, and one added among them keeps
// them all in.
TEST_F(MessageBaseTest, WithdrawalSinceTheSafePointLeavesOtherProgramsMessages) {
  settings.MULTI = true;
  struct Case {
    const char* what;
    bool otherFirst;
    bool withdrawn;
    uint16_t left;
  } cases[] = {{"added before ours", true, true, 2}, {"added among ours", false, false, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS", "MSGTXT.BBS"}) {
      std::remove(dir.file(name).c_str());
    }
    startMessageBase();
    openMessageBase();
    const auto store = [](const char* subject) {
      ASSERT_EQ(beginMessage(4, "All", "Sysop", subject, false), BeginResult::kStarted);
      appendText(std::string(300, 'o'));
      finishMessage();
      confirmStoredMessage();
    };
    store("safe");
    markMessagesSafe();
    if (c.otherFirst) {
      ASSERT_EQ(waitFor(spawnWriter(5, 1)), 0);
    }
    store("ours 1");
    if (!c.otherFirst) {
      ASSERT_EQ(waitFor(spawnWriter(5, 1)), 0);
    }
    store("ours 2");
    EXPECT_EQ(withdrawMessagesSinceSafe(), c.withdrawn);
    closeMessageBase();
    const BaseCheck check = checkBase(dir.path());
    EXPECT_TRUE(check.consistent()) << check.report();
    ASSERT_EQ(check.messages.size(), c.left);
    EXPECT_EQ(check.messages[1].subject, c.otherFirst ? "w5 #0" : "ours 1");
    openMessageBase();
    EXPECT_EQ(messageBase.info.totalMessages, c.left);
    EXPECT_EQ(messageBase.info.boardMessages[3], c.left - 1);
    EXPECT_EQ(messageBase.info.boardMessages[4], 1);
    closeMessageBase();
    resetMessageBase();
  }
}

TEST_F(MessageBaseTest, ExitRoutineCompletesAMessageCutOffByAFatalStop) {
  EXPECT_EXIT(
      {
        storeOneAndBeginAnother();
        platform::ioStop(29, "writing somewhere else");
      },
      ::testing::ExitedWithCode(29), "");
  openMessageBase();
  ASSERT_EQ(headerCount(), 2);
  MessageHeader h;
  ASSERT_EQ(readHeader(1, h), 0);
  EXPECT_EQ(h.messageNumber, 2);
  EXPECT_EQ(h.subject, "Cut off");
  EXPECT_EQ(h.startBlock, 1);
  EXPECT_EQ(h.blockCount, 2);
  EXPECT_EQ(base("MSGIDX.BBS").substr(3), std::string("\x02\x00\x04", 3));
  EXPECT_EQ(base("MSGTOIDX.BBS").substr(36, 5), "\x04Jane");
  EXPECT_EQ(messageBase.info.highMessage, 2);
  EXPECT_EQ(messageBase.info.totalMessages, 2);
  EXPECT_EQ(messageBase.info.boardMessages[3], 2);
  std::string txt = base("MSGTXT.BBS");
  ASSERT_EQ(txt.size(), 3u * 256);
  EXPECT_EQ(static_cast<unsigned char>(txt[512]), 45);
}

}  // namespace
}  // namespace vorlan::test
