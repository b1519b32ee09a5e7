// A base whose files a pack put in place of those this program opened: the
// next message goes into the new files, not into the old ones nobody reads.
#include <gtest/gtest.h>

#include <cstdio>

#include "msgbase/msgbase_test_fixture.h"
#include "support/base_checker.h"

namespace vorlan::test {
namespace {

// What vlpack's swap does to each file: a new one renamed over it.
void replaceEveryFile(const std::string& dir) {
  for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS", "MSGTXT.BBS"}) {
    const std::string path = dir + "/" + name;
    writeFile(path + ".NEW", readFile(path));
    ASSERT_EQ(std::rename((path + ".NEW").c_str(), path.c_str()), 0);
  }
}

TEST_F(MessageBaseTest, WithMultiANewMessageFollowsFilesAPackReplaced) {
  settings.MULTI = true;
  openMessageBase();
  addMessage(1, "before the pack", "First");
  flushMessageBase();
  replaceEveryFile(dir.path());
  addMessage(1, "after the pack", "Second");
  closeMessageBase();
  const BaseCheck c = checkBase(dir.path());
  EXPECT_TRUE(c.consistent()) << c.report();
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[1].subject, "Second");
  EXPECT_EQ(c.messages[1].text, "after the pack");
}

}  // namespace
}  // namespace vorlan::test
