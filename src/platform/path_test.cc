/*
 * Builds small directory trees in temporary directories and checks how resolvePath maps DOS names
 * onto them: existing and new names, drive letters, relative names, and answers given from
 * directory listings kept between calls. The lookup cache outlives a single test, so the fixture
 * clears it before and after each of its own. The tests make files in two ways: writeFile plays
 * another program, while File::open takes DOS names and plays this one. The last two tests touch
 * no disk and check plain string functions.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "support/test_support.h"

namespace vorlan::platform {
namespace {

using test::TempDir;
using test::makeDirs;
using test::writeFile;

class PathTest : public ::testing::Test {
 protected:
  // Cleared here as well as in TearDown, so that a listing left by a test outside this fixture
  // cannot answer for this one.
  void SetUp() override { clearPathCache(); }
  void TearDown() override {
    ::unsetenv("VORLAN_DRIVE_X");
    clearPathCache();
  }
  TempDir dir;
};

TEST_F(PathTest, FindsEveryComponentIgnoringCase) {
  makeDirs(dir.file("Fido/Mail"));
  writeFile(dir.file("Fido/Mail/0000abcd.Pkt"), "x");
  struct Case {
    std::string given;
  } cases[] = {{"/FIDO/MAIL/0000ABCD.PKT"}, {"\\fido\\mail\\0000abcd.pkt"},
               {"/Fido\\MAIL/0000AbCd.pKT"}};
  // The part from dir.path() is already spelled as on disk; only the components after it differ in
  // case and separator.
  for (const Case& c : cases) {
    ResolvedPath r = resolvePath(dir.path() + c.given);
    EXPECT_EQ(r.error, 0) << c.given;
    EXPECT_EQ(r.path, dir.file("Fido/Mail/0000abcd.Pkt")) << c.given;
  }
}

TEST_F(PathTest, ExactMatchWinsOtherwiseTheFirstInByteOrder) {
  writeFile(dir.file("abc.pkt"), "lower");
  writeFile(dir.file("ABC.PKT"), "upper");
  writeFile(dir.file("Abc.pkt"), "mixed");
  // An exact spelling comes back as itself even where "ABC.PKT" stands before it in byte order.
  EXPECT_EQ(resolvePath(dir.file("abc.pkt")).path, dir.file("abc.pkt"));
  EXPECT_EQ(resolvePath(dir.file("ABC.PKT")).path, dir.file("ABC.PKT"));
  EXPECT_EQ(resolvePath(dir.file("Abc.pkt")).path, dir.file("Abc.pkt"));
  // No exact spelling: "ABC.PKT" < "Abc.pkt" < "abc.pkt" in byte order, every time.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(resolvePath(dir.file("aBC.PKT")).path, dir.file("ABC.PKT"));
  }
  // Names with digits: only the letters have spellings.
  writeFile(dir.file("12.msg"), "lower");
  writeFile(dir.file("12.mSg"), "mixed");
  // "12.mSg" and "12.msg" first differ at the fifth character, and 'S' (0x53) sorts before 's'
  // (0x73), so the mixed name wins when no exact one exists.
  EXPECT_EQ(resolvePath(dir.file("12.MSG")).path, dir.file("12.mSg"));
  EXPECT_EQ(resolvePath(dir.file("12.msg")).path, dir.file("12.msg"));
  EXPECT_EQ(resolvePath(dir.file("13.MSG")).path, dir.file("13.MSG"));
  File f;
  // On a case-sensitive host an exclusive create of "12.Msg" would succeed beside the other two; a
  // DOS program must be told that the file exists.
  EXPECT_EQ(f.open(dir.file("12.Msg"), OpenMode::kCreateNew), kFileExists);
}

TEST_F(PathTest, NewNamesKeepTheSpellingGiven) {
  makeDirs(dir.file("out"));
  EXPECT_EQ(resolvePath(dir.path() + "/OUT/NEW.PKT").path, dir.file("out/NEW.PKT"));
  // Below a missing component there is nothing to search, so the rest of the name passes through
  // with only its separators mapped.
  EXPECT_EQ(resolvePath(dir.path() + "/Missing/Deeper/x.MSG").path,
            dir.file("Missing/Deeper/x.MSG"));
  // A trailing separator names a directory and stays.
  EXPECT_EQ(resolvePath(dir.path() + "\\OUT\\").path, dir.file("out/"));

  File f;
  ASSERT_EQ(f.open(dir.path() + "/OUT/NEW.PKT", OpenMode::kCreate), 0);
  EXPECT_EQ(f.close(), 0);
  // Proves that the file went into the existing "out" and kept its upper-case name.
  EXPECT_EQ(test::listDir(dir.file("out")), std::vector<std::string>{"NEW.PKT"});
}

TEST_F(PathTest, TellsWhetherAnythingStandsUnderTheName) {
  makeDirs(dir.file("out"));
  writeFile(dir.file("out/A.PKT"), "x");
  struct Case {
    std::string given;
    bool onDisk;
  } cases[] = {{"/out/A.PKT", true}, {"/OUT/a.pkt", true}, {"/OUT/B.PKT", false},
               {"/NONE/A.PKT", false}, {"/Out/", true}, {"/none/", false}};
  // Both orders of looking must agree on each case. With a trailing separator the answer is about
  // the directory itself, and a missing parent makes the whole name missing.
  for (NameExpected expected : {NameExpected::kExisting, NameExpected::kNew}) {
    for (const Case& c : cases) {
      EXPECT_EQ(resolvePath(dir.path() + c.given, expected).onDisk, c.onDisk) << c.given;
    }
  }
}

// Sets a directory's change time well into the past, so that its listing is
// one the lookup may keep.
void ageDirectory(const std::string& path) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 1000000000;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // A failed ASSERT leaves only this helper; the calling test goes on with a directory that may
  // still look fresh.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(PathTest, FilesCreatedHereAreFoundInAnyCaseWithoutRereading) {
  makeDirs(dir.file("mail"));
  ageDirectory(dir.file("mail"));
  const std::string mail = dir.path() + "/MAIL/";
  for (int i = 1; i <= 50; ++i) {
    File f;
    ASSERT_EQ(f.open(mail + std::to_string(i) + ".MSG", OpenMode::kCreateNew), 0);
    ASSERT_EQ(f.close(), 0);
  }
  // The files were created as "N.MSG" after the directory was aged, so an older listing that had
  // not learned of them would miss "37.MSG" here and return the name as given.
  EXPECT_EQ(resolvePath(mail + "37.msg").path, dir.file("mail/37.MSG"));
  File again;
  // The exclusive create must also see a file this program made under another case; 51 below was
  // never created and keeps its spelling.
  EXPECT_EQ(again.open(mail + "50.msg", OpenMode::kCreateNew), kFileExists);
  EXPECT_EQ(resolvePath(mail + "51.MSG").path, dir.file("mail/51.MSG"));
}

TEST_F(PathTest, AKeptListingStillLetsTheExactSpellingWin) {
  makeDirs(dir.file("in"));
  writeFile(dir.file("in/abc.pkt"), "lower");
  writeFile(dir.file("in/ABC.PKT"), "upper");
  ageDirectory(dir.file("in"));
  const std::string in = dir.path() + "/IN/";
  EXPECT_EQ(resolvePath(in + "none.pkt").path, dir.file("in/none.pkt"));  // listed, kept
  struct Case {
    const char* given;
    const char* found;
  } cases[] = {{"abc.pkt", "abc.pkt"}, {"ABC.PKT", "ABC.PKT"}, {"Abc.Pkt", "ABC.PKT"},
               {"none.pkt", "none.pkt"}};
  // "Abc.Pkt" has no exact match and falls to "ABC.PKT", while "abc.pkt" must not be drawn to that
  // earlier name by the kept listing.
  for (const Case& c : cases) {
    EXPECT_EQ(resolvePath(in + c.given).path, dir.file("in/") + c.found) << c.given;
  }
}

TEST_F(PathTest, ChangesFromOutsideAreSeenAfterAListingWasKept) {
  makeDirs(dir.file("mail"));
  writeFile(dir.file("mail/1.msg"), "x");
  ageDirectory(dir.file("mail"));
  const std::string mail = dir.path() + "/MAIL/";
  EXPECT_EQ(resolvePath(mail + "2.MSG").path, dir.file("mail/2.MSG"));  // listed, kept
  // Adding a name updates the directory's modification time, which is how a listing kept from the
  // aged directory can be told to be out of date.
  writeFile(dir.file("mail/2.msg"), "written by another program");
  EXPECT_EQ(resolvePath(mail + "2.MSG").path, dir.file("mail/2.msg"));
  File f;
  EXPECT_EQ(f.open(mail + "2.MSG", OpenMode::kCreateNew), kFileExists);
  // Deleted from outside: the lookup no longer finds it.
  ageDirectory(dir.file("mail"));
  // Aged again so that a listing containing "1.msg" may be kept; only then does the deletion below
  // test that a stale entry is dropped.
  EXPECT_EQ(resolvePath(mail + "1.MSG").path, dir.file("mail/1.msg"));
  ASSERT_EQ(::unlink(dir.file("mail/1.msg").c_str()), 0);
  EXPECT_EQ(resolvePath(mail + "1.MSG").path, dir.file("mail/1.MSG"));
}

TEST_F(PathTest, RelativeNamesFollowTheCurrentDirectory) {
  // The two trees differ only in "Mail" against "mail". An answer carried over from the first
  // would name "Mail/A.MSG", which the second does not have. Results stay relative to the current
  // directory.
  TempDir first(true);
  makeDirs(first.file("Mail"));
  writeFile(first.file("Mail/A.MSG"), "1");
  EXPECT_EQ(resolvePath("MAIL\\a.msg").path, "Mail/A.MSG");
  {
    TempDir second(true);
    makeDirs(second.file("mail"));
    writeFile(second.file("mail/A.MSG"), "2");
    // The lookup made in the first directory must not be reused here.
    EXPECT_EQ(resolvePath("MAIL\\a.msg").path, "mail/A.MSG");
    std::string data;
    EXPECT_EQ(readWholeFile("MAIL\\A.MSG", &data), 0);
    EXPECT_EQ(data, "2");
  }
  // An empty name resolves to the current directory rather than to an empty path, which would mean
  // an error.
  EXPECT_EQ(resolvePath("").path, ".");
}

TEST_F(PathTest, DriveLettersMapThroughTheEnvironment) {
  makeDirs(dir.file("Fido"));
  writeFile(dir.file("Fido/VORLAN.CTL"), "AKA 1:2/3\r\n");
  ::setenv("VORLAN_DRIVE_X", (dir.path() + "/").c_str(), 1);
  // The mapped directory ends in "/" and two of the names start with a separator, yet the result
  // holds just one between them. "X:FIDO" without a separator also starts from the mapped
  // directory.
  for (const char* name : {"X:\\FIDO\\VORLAN.CTL", "x:/fido/vorlan.ctl", "X:FIDO\\VORLAN.CTL"}) {
    ResolvedPath r = resolvePath(name);
    EXPECT_EQ(r.error, 0) << name;
    EXPECT_EQ(r.path, dir.file("Fido/VORLAN.CTL")) << name;
  }
  EXPECT_EQ(resolvePath("X:\\").path, dir.path() + "/");
}

TEST_F(PathTest, AnUnmappedDriveIsPathNotFound) {
  ::unsetenv("VORLAN_DRIVE_Q");
  EXPECT_EQ(resolvePath("Q:\\FIDO\\VORLAN.CTL").error, kPathNotFound);
  File f;
  EXPECT_EQ(f.open("Q:\\FIDO\\VORLAN.CTL", OpenMode::kRead), kPathNotFound);
  // Creating must fail as well: a colon is legal in a host file name, so "q:NEW.PKT" could
  // otherwise become a file of that name.
  EXPECT_EQ(f.open("q:NEW.PKT", OpenMode::kCreate), kPathNotFound);
  EXPECT_FALSE(f.isOpen());
}

TEST(SplitPathTest, CutsAtTheLastSeparatorOrDrive) {
  struct Case {
    const char* name;
    const char* directory;
    const char* file;
  } cases[] = {
      {"C:\\A\\B.PKT", "C:\\A\\", "B.PKT"}, {"C:B.PKT", "C:", "B.PKT"},
      {"/srv/fido/x.msg", "/srv/fido/", "x.msg"}, {"B.PKT", "", "B.PKT"},
      {"MAIL\\", "MAIL\\", ""},
  };
  // The directory part keeps its separator or colon, so joining the two parts gives the original
  // name again.
  for (const Case& c : cases) {
    std::string d, f;
    splitPath(c.name, d, f);
    EXPECT_EQ(d, c.directory) << c.name;
    EXPECT_EQ(f, c.file) << c.name;
  }
}

TEST(SameNameTest, ComparesAsciiLettersOnly) {
  EXPECT_TRUE(sameNameIgnoringCase("VORLAN.DUP", "vorlan.dup"));
  EXPECT_FALSE(sameNameIgnoringCase("VORLAN.DUP", "vorlan.du"));
  // 0xC4 and 0xE4 differ only in bit 0x20, as "A" and "a" do, so folding by that bit alone would
  // wrongly match them.
  EXPECT_FALSE(sameNameIgnoringCase("\xC4.PKT", "\xE4.PKT"));  // no case outside ASCII
}

}  // namespace
}  // namespace vorlan::platform
