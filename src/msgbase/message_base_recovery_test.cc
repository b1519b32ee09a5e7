// What a run killed in the middle of adding messages leaves, made whole when
// the base is opened next.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "msgbase/msgbase_test_fixture.h"
#include "support/base_checker.h"

namespace vorlan::test {
namespace {

using MessageBaseRecoveryTest = MessageBaseTest;

TEST_F(MessageBaseRecoveryTest, IndexRecordsMissingBehindTheHeadersAreWritten) {
  openMessageBase();
  addMessage(1, "one");
  addMessage(2, "two");
  closeMessageBase();
  // Killed after the second header, before its index records.
  ASSERT_EQ(::truncate(dir.file("MSGIDX.BBS").c_str(), 3), 0);
  ASSERT_EQ(::truncate(dir.file("MSGTOIDX.BBS").c_str(), 36), 0);
  EXPECT_FALSE(checkBase(dir.path()).consistent());
  openMessageBase();
  addMessage(1, "three");
  closeMessageBase();
  const BaseCheck c = checkBase(dir.path());
  EXPECT_TRUE(c.consistent()) << c.report();
  ASSERT_EQ(c.messages.size(), 3u);
  EXPECT_EQ(c.messages[1].number, 2);
  EXPECT_EQ(c.messages[2].number, 3);
}

// A write cut short by a full disk leaves part of a record at the end of a
// file; a record written past it would make the part a record of its own.
TEST_F(MessageBaseRecoveryTest, RecordsCutShortAtTheEndAreDropped) {
  openMessageBase();
  addMessage(1, "one");
  closeMessageBase();
  const std::string infoAfterOne = base("MSGINFO.BBS");
  openMessageBase();
  addMessage(1, std::string(600, 't'));
  closeMessageBase();
  // The second message's text and header cut short; MSGINFO.BBS unchanged.
  writeFile(dir.file("MSGINFO.BBS"), infoAfterOne);
  ASSERT_EQ(::truncate(dir.file("MSGHDR.BBS").c_str(), 187 + 100), 0);
  ASSERT_EQ(::truncate(dir.file("MSGIDX.BBS").c_str(), 3 + 2), 0);
  ASSERT_EQ(::truncate(dir.file("MSGTOIDX.BBS").c_str(), 36 + 10), 0);
  ASSERT_EQ(::truncate(dir.file("MSGTXT.BBS").c_str(), 256 + 300), 0);
  openMessageBase();
  addMessage(2, "three");
  closeMessageBase();
  const BaseCheck c = checkBase(dir.path());
  EXPECT_TRUE(c.consistent()) << c.report();
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[1].number, 2);
  EXPECT_EQ(c.messages[1].text, "three");
  EXPECT_EQ(base("MSGHDR.BBS").size(), 2u * 187);
}

// Index records beyond the last header belong to a message whose header was
// never written whole.
TEST_F(MessageBaseRecoveryTest, IndexRecordsBeyondTheHeadersAreDropped) {
  openMessageBase();
  addMessage(1, "one");
  closeMessageBase();
  const std::string infoAfterOne = base("MSGINFO.BBS");
  openMessageBase();
  addMessage(1, "two");
  closeMessageBase();
  writeFile(dir.file("MSGINFO.BBS"), infoAfterOne);
  ASSERT_EQ(::truncate(dir.file("MSGHDR.BBS").c_str(), 187), 0);
  openMessageBase();
  addMessage(3, "three");
  closeMessageBase();
  const BaseCheck c = checkBase(dir.path());
  EXPECT_TRUE(c.consistent()) << c.report();
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[1].board, 3);
}

TEST_F(MessageBaseRecoveryTest, CountsLaggingBehindTheHeadersCatchUp) {
  openMessageBase();
  addMessage(1, "one");
  closeMessageBase();
  const std::string infoAfterOne = base("MSGINFO.BBS");
  openMessageBase();
  addMessage(2, "two");
  addMessage(2, "three");
  closeMessageBase();
  // Killed before MSGINFO.BBS was written: it still knows one message only.
  writeFile(dir.file("MSGINFO.BBS"), infoAfterOne);
  openMessageBase();
  EXPECT_EQ(messageBase.info.highMessage, 3);
  EXPECT_EQ(messageBase.info.totalMessages, 3);
  EXPECT_EQ(messageBase.info.boardMessages[1], 2);
  addMessage(1, "four");
  closeMessageBase();
  const BaseCheck c = checkBase(dir.path());
  EXPECT_TRUE(c.consistent()) << c.report();
  EXPECT_EQ(c.messages.back().number, 4);
}

TEST_F(MessageBaseRecoveryTest, AnEmptyBaseThatLostItsCountsStartsAtOne) {
  openMessageBase();
  addMessage(3, "one");
  // Never flushed: MSGINFO.BBS on disk still holds zeros.
  const std::string zeros = base("MSGINFO.BBS");
  closeMessageBase();
  writeFile(dir.file("MSGINFO.BBS"), zeros);
  openMessageBase();
  EXPECT_EQ(messageBase.info.lowMessage, 1);
  EXPECT_EQ(messageBase.info.highMessage, 1);
  EXPECT_EQ(messageBase.info.boardMessages[2], 1);
  closeMessageBase();
  EXPECT_TRUE(checkBase(dir.path()).consistent()) << checkBase(dir.path()).report();
}

// Without MULTI the index records go out a hundred messages at a time: the
// files as a killed run leaves them (copied while the base is open) hold
// every header, index records up to the last hundredth message, and open as
// a whole base. With MULTI every finished message is whole on disk, for the
// program that takes the lock next.
TEST_F(MessageBaseRecoveryTest, WhatAKilledRunLeavesOpensWhole) {
  const char* const files[] = {"MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS", "MSGTXT.BBS"};
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "MULTI" : "without MULTI");
    resetMessageBase();
    for (const char* f : files) {
      ::unlink(dir.file(f).c_str());
    }
    settings.MULTI = multi;
    openMessageBase();
    for (int i = 0; i < 150; ++i) addMessage(static_cast<uint16_t>(1 + i % 3), "text " + std::to_string(i));
    const size_t indexed = multi ? 150 : 100;
    EXPECT_EQ(base("MSGHDR.BBS").size(), 150u * 187);
    EXPECT_EQ(base("MSGIDX.BBS").size(), indexed * 3);
    EXPECT_EQ(base("MSGTOIDX.BBS").size(), indexed * 36);
    TempDir killed;
    for (const char* f : files) {
      writeFile(killed.file(f), base(f));
    }
    EXPECT_EQ(checkBase(killed.path()).consistent(), multi);
    closeMessageBase();
    BaseCheck c = checkBase(dir.path());
    EXPECT_TRUE(c.consistent()) << c.report();

    resetMessageBase();
    settings.QUICKBBSPATH = killed.path() + "/";
    openMessageBase();
    addMessage(2, "after the kill");
    closeMessageBase();
    settings.QUICKBBSPATH = dir.path() + "/";
    c = checkBase(killed.path());
    EXPECT_TRUE(c.consistent()) << c.report();
    ASSERT_EQ(c.messages.size(), 151u);
    EXPECT_EQ(c.messages[149].text, "text 149");
    EXPECT_EQ(c.messages[150].number, 151);
    EXPECT_EQ(c.messages[150].text, "after the kill");
  }
}


std::vector<BegunMessage>& begunSoFar() {
  static std::vector<BegunMessage> begun;
  return begun;
}

// The messages a killed run began after its last secured point come out of
// the base again, with their text and counts, when the headers at its end
// are exactly those; anything else there (another program's message, a
// header not the one begun) keeps the base as it is.
TEST_F(MessageBaseRecoveryTest, AKilledRunsLastMessagesAreTakenBackOnlyWhenTheyAreItsOwn) {
  struct Case {
    const char* what;
    bool lastHeaderWritten;
    void (*after)();  // between the kill and the next run
    bool withdrawn;
    size_t left;
  } cases[] = {
      {"both whole", true, [] {}, true, 1},
      {"the last without its header", false, [] {}, true, 1},
      {"an editor's message behind them",
       true,
       [] {
         ASSERT_EQ(beginMessage(2, "All", "Editor", "Later", false), BeginResult::kStarted);
         appendText("written after the kill");
         finishMessage();
       },
       false, 4},
      {"a header changed since",
       true,
       [] {
         MessageHeader h;
         ASSERT_EQ(readHeader(2, h), 0);
         h.subject = "Renamed";
         writeHeader(2, h);
       },
       false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS", "MSGTXT.BBS"}) {
      std::remove(dir.file(name).c_str());
    }
    begunSoFar().clear();
    openMessageBase();
    addMessage(1, "before the point");
    messageBase.onBegun = [](const BegunMessage& m) { begunSoFar().push_back(m); };
    addMessage(3, std::string(600, 'a'), "Ours 1");
    ASSERT_EQ(beginMessage(3, "All", "Sysop", "Ours 2", false), BeginResult::kStarted);
    appendText(std::string(300, 'b'));
    if (c.lastHeaderWritten) finishMessage();
    resetMessageBase();  // killed: nothing more is written
    ASSERT_EQ(begunSoFar().size(), 2u);
    openMessageBase();
    c.after();
    closeMessageBase();

    openMessageBase();
    EXPECT_EQ(withdrawBegunMessages(begunSoFar()), c.withdrawn);
    closeMessageBase();
    const BaseCheck check = checkBase(dir.path());
    EXPECT_TRUE(check.consistent()) << check.report();
    ASSERT_EQ(check.messages.size(), c.left);
    if (c.withdrawn) {
      EXPECT_EQ(base("MSGTXT.BBS").size(), 256u);
    }
    openMessageBase();
    EXPECT_EQ(messageBase.info.totalMessages, c.left);
    EXPECT_EQ(messageBase.info.highMessage, c.left);
    EXPECT_EQ(messageBase.info.boardMessages[2], c.withdrawn ? 0 : 2);
    closeMessageBase();
    resetMessageBase();
  }
}

}  // namespace
}  // namespace vorlan::test
