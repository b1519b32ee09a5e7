/*
 * Checks wildcard matching on plain strings first, then the directory listing built on it, with
 * real files in temporary directories. The patterns given to the listing also vary in separator,
 * case and directory spelling, since it has to find the directory before it can match names.
 */
#include "platform/dir_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path.h"
#include "support/test_support.h"

namespace vorlan::platform {
namespace {

using test::TempDir;
using test::writeFile;

TEST(WildcardTest, MatchesNameAndExtensionByDosRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.MO?", "0000ABCD.MO1", true},
      {"*.MO?", "0000ABCD.MO", true},  // "?" also matches the end of the part
      {"*.MO?", "X.ZIP", false},
      {"*.MO?", "X.MOXX", false},
      {"*.PKT", "0000abcd.pkt", true},
      {"*.PKT", "A.PKTX", false},
      {"*.PKT", "PKT", false},
      {"0000ABCD.PKT", "0000abcd.Pkt", true},
      {"????????.PKT", "0000ABCD.PKT", true},
      {"??.PKT", "A.PKT", true},
      {"?.PKT", "AB.PKT", false},
      {"A*B.MSG", "AXYZ.MSG", true},  // "*" takes the rest of its part
      {"A*.MSG", "B1.MSG", false},
      {"*.*", "NOEXT", true},
      {"*", "ANY.THING", true},
      {"*.", "NOEXT", true},
      {"*.", "A.B", false},
      {"*.SU?", "12345678.SU0", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(FindNormalFilesTest, RegularVisibleFilesInByteOrder) {
  TempDir dir;
  writeFile(dir.file("b.pkt"), "");
  writeFile(dir.file("A.PKT"), "");
  writeFile(dir.file("C.PKT"), "");
  writeFile(dir.file(".hidden.pkt"), "");
  writeFile(dir.file("other.msg"), "");
  test::makeDirs(dir.file("dir.pkt"));
  // A link counts by its target: link.pkt leads to a regular file and is listed, dlink.pkt leads
  // to a directory and is dropped, and for dangling.pkt stat fails, which drops it too.
  ASSERT_EQ(::symlink("C.PKT", dir.file("link.pkt").c_str()), 0);
  ASSERT_EQ(::symlink("dir.pkt", dir.file("dlink.pkt").c_str()), 0);
  ASSERT_EQ(::symlink("gone.pkt", dir.file("dangling.pkt").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo.pkt").c_str(), 0600), 0);

  clearPathCache();
  // Byte order puts capitals before small letters: "C" is 67 and "b" is 98, so C.PKT precedes
  // b.pkt.
  std::vector<std::string> expected{"A.PKT", "C.PKT", "b.pkt", "link.pkt"};
  EXPECT_EQ(findNormalFiles(dir.path() + "/*.PKT"), expected);
  EXPECT_EQ(findNormalFiles(dir.path() + "\\*.pkt"), expected);
  EXPECT_EQ(findFirstNormalFile(dir.path() + "/*.PKT"), "A.PKT");
  EXPECT_EQ(findFirstNormalFile(dir.path() + "/*.ZIP"), "");
}

TEST(FindNormalFilesTest, DirectoryPrefixIsResolvedIgnoringCase) {
  TempDir dir;
  test::makeDirs(dir.file("Inbound"));
  writeFile(dir.file("Inbound/0000ABCD.SU0"), "");
  clearPathCache();
  // On a case-sensitive file system INBOUND does not open as spelled, so the search falls back to
  // resolvePath, which has to find Inbound.
  EXPECT_EQ(findNormalFiles(dir.path() + "/INBOUND/*.SU?"),
            std::vector<std::string>{"0000ABCD.SU0"});
  EXPECT_TRUE(findNormalFiles(dir.path() + "/NOWHERE/*.*").empty());
  EXPECT_TRUE(findNormalFiles("Q:\\NOWHERE\\*.*").empty());
}

TEST(FindNormalFilesTest, CurrentDirectoryWhenNoPrefix) {
  // The pattern below has no directory, so the search opens "."; the test depends on this
  // directory being the current one.
  TempDir dir(true);
  writeFile(dir.file("1.MSG"), "");
  writeFile(dir.file("2.msg"), "");
  EXPECT_EQ(findNormalFiles("*.MSG"), (std::vector<std::string>{"1.MSG", "2.msg"}));
}

}  // namespace
}  // namespace vorlan::platform
