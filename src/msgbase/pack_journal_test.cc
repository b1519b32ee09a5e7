/*
 * Checks the pack journal against real files in a temporary directory. One test commits a swap,
 * does its first rename by hand as an interrupted run would, and lets completePackSwap do the
 * rest; the other feeds it malformed journals and expects error 13 with the files untouched.
 */
#include "msgbase/pack_journal.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/path.h"
#include "support/test_support.h"

namespace vorlan {
namespace {

using test::exists;
using test::readFile;
using test::writeFile;

class PackJournalTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::clearPathCache(); }
  std::string base() const { return dir.path() + "/"; }
  test::TempDir dir;
};

TEST_F(PackJournalTest, CompletesTheStepsAKillLeftAndRemovesTheJournal) {
  writeFile(dir.file("msghdr.bbs"), "old headers");
  // Upper case here but lower case in the journal step, so the replacement has to find the
  // existing file by its other spelling.
  writeFile(dir.file("MSGINFO.BBS"), "old info");
  writeFile(dir.file("msghdr.vlp"), "new headers");
  writeFile(dir.file("msginfo.vlp"), "new info");
  ASSERT_EQ(commitPackSwap(base(), {{"msghdr.vlp", "msghdr.bbs"}, {"msginfo.vlp", "msginfo.bbs"}}), 0);
  EXPECT_TRUE(packSwapPending(base()));
  EXPECT_FALSE(exists(dir.file("VLPACK.NEW")));
  // Killed after the first rename.
  ASSERT_EQ(platform::replaceFile(base() + "msghdr.vlp", base() + "msghdr.bbs"), 0);
  bool found = false;
  ASSERT_EQ(completePackSwap(base(), &found), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(readFile(dir.file("msghdr.bbs")), "new headers");
  EXPECT_EQ(readFile(dir.file("MSGINFO.BBS")), "new info") << "the existing spelling kept";
  EXPECT_FALSE(exists(dir.file("msginfo.bbs")));
  EXPECT_FALSE(packSwapPending(base()));
  // `found` is still true from the first call, so this also shows that the function resets it.
  ASSERT_EQ(completePackSwap(base(), &found), 0);
  EXPECT_FALSE(found) << "nothing left to do";
}

TEST_F(PackJournalTest, AJournalThatIsNotOursWholeChangesNothing) {
  writeFile(dir.file("MSGHDR.BBS"), "old");
  writeFile(dir.file("MSGHDR.VLP"), "new");
  // The third text has a step without a blank to split at, and the fourth has no line end at all.
  for (const char* text : {"VLPACK SWAP\r\nMSGHDR.VLP MSGHDR.BBS\r\n",             // no END
                           "VLPACK SWAP\r\nMSGHDR.VLP ../MSGHDR.BBS\r\nEND\r\n",  // outside the base
                           "VLPACK SWAP\r\nMSGHDR.VLP\r\nEND\r\n", "garbage"}) {
    writeFile(dir.file("VLPACK.JNL"), text);
    EXPECT_EQ(completePackSwap(base()), 13) << text;
    EXPECT_EQ(readFile(dir.file("MSGHDR.BBS")), "old");
    // A refused journal is kept, so the swap still counts as pending.
    EXPECT_TRUE(exists(dir.file("VLPACK.JNL")));
  }
}

}  // namespace
}  // namespace vorlan
