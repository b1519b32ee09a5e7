/*
 * Runs File and the whole-file and directory functions on real files in a temporary directory,
 * checking both the DOS error returned and what is left on disk. Contents are read back through
 * separate test helpers, so bytes still held in a handle's write buffer show up as missing. Many
 * names are given in another case than the one on disk, to exercise both the direct attempt on the
 * name as spelled and the slower look-up behind it. The lock test adds a forked child, because
 * exclusion between processes cannot be seen from one handle.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/path.h"
#include "support/test_support.h"

namespace vorlan::platform {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

class FileTest : public ::testing::Test {
 protected:
  // The path cache outlives a single test, so each one starts with it cleared and resolves names
  // from the directory as it stands.
  void SetUp() override { clearPathCache(); }
  TempDir dir;
  std::string name(const char* n) const { return dir.file(n); }
};

TEST_F(FileTest, OpenModes) {
  writeFile(name("OLD.PKT"), "abc");
  File f;
  EXPECT_EQ(f.open(name("MISSING.PKT"), OpenMode::kRead), kFileNotFound);
  EXPECT_EQ(f.open(name("MISSING.PKT"), OpenMode::kReadWrite), kFileNotFound);
  EXPECT_EQ(f.open(name("NODIR/X.PKT"), OpenMode::kRead), kPathNotFound);
  EXPECT_EQ(f.open(name("NODIR/X.PKT"), OpenMode::kCreate), kPathNotFound);
  // Linux lets a directory be opened for reading; the refusal comes from the file type check made
  // after the open.
  EXPECT_EQ(f.open(dir.path(), OpenMode::kRead), kAccessDenied);  // a directory is no file
  EXPECT_EQ(f.open(name("OLD.PKT"), OpenMode::kCreateNew), kFileExists);
  EXPECT_EQ(readFile(name("OLD.PKT")), "abc");

  // Append starts the position at the file's size, 3, so "de" fills offsets 3 and 4.
  ASSERT_EQ(f.open(name("old.pkt"), OpenMode::kAppend), kOk);
  EXPECT_EQ(f.write("de"), kOk);
  EXPECT_EQ(f.close(), kOk);
  EXPECT_EQ(readFile(name("OLD.PKT")), "abcde");

  ASSERT_EQ(f.open(name("OLD.PKT"), OpenMode::kReadWrite), kOk);
  // Read-write mode keeps the contents: one byte at offset 1 turns "abcde" into "aXcde" and the
  // size stays 5.
  EXPECT_EQ(f.seek(1), kOk);
  EXPECT_EQ(f.write("X"), kOk);
  int64_t size = 0;
  EXPECT_EQ(f.size(&size), kOk);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(f.close(), kOk);
  EXPECT_EQ(readFile(name("OLD.PKT")), "aXcde");

  ASSERT_EQ(f.open(name("OLD.PKT"), OpenMode::kCreate), kOk);
  EXPECT_EQ(f.close(), kOk);
  EXPECT_EQ(readFile(name("OLD.PKT")), "");
}

TEST_F(FileTest, ReadsAndReadPastEnd) {
  writeFile(name("R.BBS"), "0123456789");
  File f;
  ASSERT_EQ(f.open(name("R.BBS"), OpenMode::kRead), kOk);
  char buf[8] = {};
  EXPECT_EQ(f.readExact(buf, 4), kOk);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(f.position(), 4);
  size_t got = 0;
  // Only 6 of the 10 bytes remain after offset 4. A short read is a success for read(), while
  // readExact() at offset 8, with 2 bytes left of the 4 wanted, is an error.
  EXPECT_EQ(f.read(buf, 8, &got), kOk);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(f.seek(8), kOk);
  EXPECT_EQ(f.readExact(buf, 4), kReadPastEnd);
  // The system reports a bad descriptor here, which the write path turns into "access denied".
  EXPECT_EQ(f.write("x"), kAccessDenied) << "writing a file opened for reading";
  EXPECT_EQ(f.close(), kOk);
  EXPECT_EQ(f.readExact(buf, 1), kFileNotOpen);
}

TEST_F(FileTest, BufferedWritesReachTheFileInOrder) {
  File f;
  ASSERT_EQ(f.open(name("OUT.PKT"), OpenMode::kCreate), kOk);
  f.setWriteBuffering(true);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(f.write("ab"), kOk);
  EXPECT_EQ(readFile(name("OUT.PKT")), "") << "small writes are held";
  EXPECT_EQ(f.position(), 20);
  int64_t size = 0;
  EXPECT_EQ(f.size(&size), kOk);  // size writes what is held first
  EXPECT_EQ(size, 20);
  // size() has emptied the buffer, so this seek only moves the position and "XY" starts a new held
  // span at offset 2. That span ends at 4, which is why the seek to 20 has to write it out.
  EXPECT_EQ(f.seek(2), kOk);
  EXPECT_EQ(f.write("XY"), kOk);
  EXPECT_EQ(f.seek(20), kOk);  // seeking writes the held span at its own place
  EXPECT_EQ(f.write("end"), kOk);
  char back[2];
  EXPECT_EQ(f.seek(2), kOk);
  EXPECT_EQ(f.readExact(back, 2), kOk);  // a read sees what was written
  EXPECT_EQ(std::string(back, 2), "XY");
  EXPECT_EQ(f.seek(23), kOk);
  std::string big(20000, 'z');  // larger than the buffer: written at once
  // At 20000 bytes this passes the 16384-byte limit and bypasses the buffer. The "!" after it is
  // held again until buffering is turned off.
  EXPECT_EQ(f.write(big), kOk);
  EXPECT_EQ(f.write("!"), kOk);
  EXPECT_EQ(f.setWriteBuffering(false), kOk);
  EXPECT_EQ(readFile(name("OUT.PKT")), "abXYabababababababab" "end" + big + "!");
  EXPECT_EQ(f.close(), kOk);
}

// More spans than one system call takes, empty ones among them, written
// behind what was held and at the handle's position.
TEST_F(FileTest, GatheredSpansLandInOrderAtThePosition) {
  File f;
  ASSERT_EQ(f.open(name("OUT.PKT"), OpenMode::kCreate), kOk);
  f.setWriteBuffering(true);
  ASSERT_EQ(f.write("head"), kOk);
  std::vector<std::string> pieces;
  std::string expected = "head";
  // 2500 spans need at least three calls of at most 1024 each. Every seventh is empty, the first
  // included, so the code that steps past finished spans must also step past those of size zero.
  for (int i = 0; i < 2500; ++i) {
    pieces.push_back(i % 7 == 0 ? std::string() : std::string(static_cast<size_t>(i % 13) + 1, char('a' + i % 26)));
    expected += pieces.back();
  }
  std::vector<ByteSpan> spans;
  for (const std::string& p : pieces) spans.push_back({p.data(), p.size()});
  // "head" is still held at this point; it must be written before the spans or they would be
  // followed by older bytes.
  ASSERT_EQ(f.writeSpans(spans.data(), spans.size()), kOk);
  EXPECT_EQ(f.position(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(f.knownSize(), static_cast<int64_t>(expected.size()));
  ASSERT_EQ(f.seek(2), kOk);
  const ByteSpan two[] = {{"X", 1}, {"Y", 1}};
  // Overwrites the "ad" of "head", giving "heXY", and must leave all that follows untouched.
  ASSERT_EQ(f.writeSpans(two, 2), kOk);
  expected.replace(2, 2, "XY");
  EXPECT_EQ(readFile(name("OUT.PKT")), expected);
  EXPECT_EQ(f.close(), kOk);
  EXPECT_EQ(f.writeSpans(two, 2), kFileNotOpen);
}

// The replacing rename: an existing target (found ignoring case) gives way
// to the new file in one step; a missing source is still an error.
TEST_F(FileTest, ReplaceTakesTheTargetsPlace) {
  writeFile(name("NEW.TMP"), "new");
  writeFile(name("kept.dat"), "old");
  // No entry is spelled KEPT.DAT, so the direct rename is not tried; the look-up finds kept.dat
  // and the rename goes onto that name.
  EXPECT_EQ(replaceFile(name("NEW.TMP"), name("KEPT.DAT")), kOk);
  EXPECT_EQ(readFile(name("kept.dat")), "new");
  EXPECT_FALSE(test::exists(name("NEW.TMP")));
  EXPECT_FALSE(test::exists(name("KEPT.DAT")));
  // The source was used up by the first call. The failure must leave the target as it was.
  EXPECT_EQ(replaceFile(name("NEW.TMP"), name("KEPT.DAT")), kFileNotFound);
  EXPECT_EQ(readFile(name("kept.dat")), "new");
  writeFile(name("FIRST.TMP"), "first");
  EXPECT_EQ(replaceFile(name("FIRST.TMP"), name("FRESH.DAT")), kOk);
  EXPECT_EQ(readFile(name("FRESH.DAT")), "first");
}

// The size a handle knows without asking: its own writes, held or not, and
// truncation; what another handle writes meanwhile is seen only by asking.
TEST_F(FileTest, KnownSizeFollowsTheHandlesOwnChanges) {
  writeFile(name("MSGIDX.BBS"), "abc");
  File f;
  ASSERT_EQ(f.open(name("MSGIDX.BBS"), OpenMode::kReadWrite), kOk);
  EXPECT_EQ(f.knownSize(), 3);
  f.setWriteBuffering(true);
  ASSERT_EQ(f.seek(3), kOk);
  ASSERT_EQ(f.write("defg"), kOk);
  // The held span starts at 3 and has 4 bytes, so the known end is 7 though the disk still has 3
  // bytes.
  EXPECT_EQ(f.knownSize(), 7) << "held bytes count";
  // Offset 1 lies before the held span, so this seek writes "defg" out. The "X" held next ends at
  // 2, and the larger of 7 and 2 is reported.
  ASSERT_EQ(f.seek(1), kOk);
  ASSERT_EQ(f.write("X"), kOk);
  EXPECT_EQ(f.knownSize(), 7) << "a write inside the file does not grow it";
  ASSERT_EQ(f.flush(), kOk);
  EXPECT_EQ(f.knownSize(), 7);
  // The held bytes are flushed before the cut, leaving "aX"; flushed later, they could grow the
  // file again.
  ASSERT_EQ(f.truncate(2), kOk);
  EXPECT_EQ(f.knownSize(), 2);
  File other;
  ASSERT_EQ(other.open(name("MSGIDX.BBS"), OpenMode::kAppend), kOk);
  // Appends at offset 2, making 6 bytes on disk. The first handle still answers 2 until size()
  // asks the system, and even that does not update what knownSize() returns.
  ASSERT_EQ(other.write("0123"), kOk);
  EXPECT_EQ(f.knownSize(), 2);
  int64_t asked = 0;
  ASSERT_EQ(f.size(&asked), kOk);
  EXPECT_EQ(asked, 6);
  ASSERT_EQ(f.setWriteBuffering(false), kOk);
  EXPECT_EQ(readFile(name("MSGIDX.BBS")), "aX0123");
}

TEST_F(FileTest, RenameNeverReplaces) {
  writeFile(name("A.PKT"), "a");
  writeFile(name("B.PKT"), "b");
  EXPECT_EQ(renameFile(name("A.PKT"), name("B.PKT")), kAccessDenied);
  EXPECT_EQ(renameFile(name("A.PKT"), name("b.pkt")), kAccessDenied) << "found ignoring case";
  EXPECT_EQ(readFile(name("A.PKT")), "a");
  EXPECT_EQ(readFile(name("B.PKT")), "b");
  EXPECT_EQ(renameFile(name("MISSING.PKT"), name("C.PKT")), kFileNotFound);
  // The system gives the same error for a missing source and a missing target directory. Since
  // A.PKT is still there, the blame falls on the target, hence "path not found".
  EXPECT_EQ(renameFile(name("A.PKT"), name("NODIR/C.PKT")), kPathNotFound);
  EXPECT_EQ(renameFile(name("a.pkt"), name("C.BAD")), kOk);
  EXPECT_FALSE(test::exists(name("A.PKT")));
  EXPECT_EQ(readFile(name("C.BAD")), "a");
}

TEST_F(FileTest, ReplaceTakesTheExistingNameWhateverItsCase) {
  writeFile(name("msghdr.bbs"), "old");
  writeFile(name("MSGHDR.VLP"), "new");
  EXPECT_EQ(replaceFile(name("MSGHDR.VLP"), name("MSGHDR.BBS")), kOk);
  EXPECT_EQ(readFile(name("msghdr.bbs")), "new");
  EXPECT_FALSE(test::exists(name("MSGHDR.VLP")));
  EXPECT_FALSE(test::exists(name("MSGHDR.BBS"))) << "no second spelling beside it";
  EXPECT_EQ(replaceFile(name("MSGHDR.VLP"), name("MSGHDR.BBS")), kFileNotFound);
  writeFile(name("FRESH.VLP"), "f");
  EXPECT_EQ(replaceFile(name("FRESH.VLP"), name("FRESH.BBS")), kOk);
  EXPECT_EQ(readFile(name("FRESH.BBS")), "f");
  // The trailing separator is stripped before the directory is looked up.
  EXPECT_EQ(syncDirectory(dir.path() + "/"), kOk);
  File f;
  ASSERT_EQ(f.open(name("FRESH.BBS"), OpenMode::kReadWrite), kOk);
  // Opening did not truncate, so "g" replaces the "f" at offset 0.
  ASSERT_EQ(f.write("g"), kOk);
  EXPECT_EQ(f.sync(), kOk);
  EXPECT_EQ(readFile(name("FRESH.BBS")), "g");
}

TEST_F(FileTest, DeleteAndDirectories) {
  writeFile(name("X.MSG"), "x");
  EXPECT_TRUE(fileExists(name("x.msg")));
  EXPECT_EQ(deleteFile(name("x.MSG")), kOk);
  EXPECT_FALSE(fileExists(name("X.MSG")));
  EXPECT_EQ(deleteFile(name("X.MSG")), kFileNotFound);
  EXPECT_EQ(deleteFile(name("NODIR/X.MSG")), kPathNotFound);

  // A trailing backslash is dropped before the name is resolved, so the directory is created as
  // OUT.
  EXPECT_EQ(makeDirectory(name("OUT\\")), kOk);
  EXPECT_TRUE(directoryExists(name("out")));
  EXPECT_FALSE(fileExists(name("OUT")));
  EXPECT_EQ(makeDirectory(name("Out")), kAccessDenied) << "exists already";
  // unlink() refuses a directory; the function then checks what stands there and reports "access
  // denied".
  EXPECT_EQ(deleteFile(name("OUT")), kAccessDenied);
  EXPECT_EQ(makeDirectory(name("NODIR/SUB")), kPathNotFound);

  EXPECT_EQ(writeWholeFile(name("OUT/W.TXT"), "whole"), kOk);
  std::string back;
  EXPECT_EQ(readWholeFile(name("out/w.txt"), &back), kOk);
  EXPECT_EQ(back, "whole");
}

TEST_F(FileTest, AnotherSpellingIsTakenOnlyWhereTheExactOneIsMissing) {
  // Creating under a name that stands in another case takes that file.
  writeFile(name("vorlan.mi$"), "stale");
  File f;
  ASSERT_EQ(f.open(name("VORLAN.MI$"), OpenMode::kCreate), kOk);
  ASSERT_EQ(f.write("fresh"), kOk);
  ASSERT_EQ(f.close(), kOk);
  EXPECT_EQ(readFile(name("vorlan.mi$")), "fresh");
  // A single entry shows that creating reused the old spelling and did not put a second file
  // beside it.
  EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"vorlan.mi$"});

  // An entry with the exact spelling wins even where it leads nowhere: a
  // link to nothing hides the other spelling from every operation.
  writeFile(name("VORLAN.DUP"), "other");
  ASSERT_EQ(::symlink("NOWHERE", name("Vorlan.dup").c_str()), 0);
  EXPECT_EQ(f.open(name("Vorlan.dup"), OpenMode::kRead), kFileNotFound);
  EXPECT_FALSE(fileExists(name("Vorlan.dup")));
  // This spelling matches neither entry exactly, so the look-up must settle on the real file and
  // not on the dangling link.
  EXPECT_TRUE(fileExists(name("vorlan.dup")));
  writeFile(name("NEW.DUP"), "new");
  // The target is examined without following the link, so the link itself is replaced and
  // VORLAN.DUP keeps its contents.
  EXPECT_EQ(replaceFile(name("NEW.DUP"), name("Vorlan.dup")), kOk);
  EXPECT_EQ(readFile(name("Vorlan.dup")), "new");
  EXPECT_EQ(readFile(name("VORLAN.DUP")), "other");

  // The same for directories.
  test::makeDirs(name("DUPES"));
  // A file and a directory whose names differ only in case. Spelled exactly, Dupes is the file and
  // cannot serve as a directory; "dupes" matches neither exactly and must lead to the directory.
  writeFile(name("Dupes"), "a file");
  EXPECT_FALSE(directoryExists(name("Dupes")));
  EXPECT_TRUE(directoryExists(name("dupes")));
  EXPECT_EQ(f.open(name("Dupes/1.MSG"), OpenMode::kCreateNew), kPathNotFound);
  ASSERT_EQ(f.open(name("dupes/1.MSG"), OpenMode::kCreateNew), kOk);
  ASSERT_EQ(f.close(), kOk);
  EXPECT_TRUE(test::exists(name("DUPES/1.MSG")));
  EXPECT_EQ(deleteFile(name("Dupes/1.msg")), kPathNotFound);
  EXPECT_EQ(deleteFile(name("dupes/1.msg")), kOk);
  EXPECT_FALSE(test::exists(name("DUPES/1.MSG")));
}

// Reads one byte from fd, waiting at most ms; 0 when nothing came.
char readByte(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  // A timeout, a poll error and a closed pipe all give 0, so the writer must send non-zero bytes
  // to be told apart from silence.
  if (::poll(&p, 1, ms) != 1) return 0;
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : 0;
}

TEST_F(FileTest, LockRangeExcludesASecondProcessUntilUnlocked) {
  // The range is filled with zeros, so a "P" read at offset 100 can only have come from the
  // holder.
  writeFile(name("MSGINFO.BBS"), std::string(406, '\0'));
  File holder;
  ASSERT_EQ(holder.open(name("MSGINFO.BBS"), OpenMode::kReadWrite), kOk);
  ASSERT_EQ(holder.lockRange(0, 406), kOk);
  {
    // Closing another handle of the same file must not drop the lock.
    File other;
    ASSERT_EQ(other.open(name("MSGINFO.BBS"), OpenMode::kRead), kOk);
    EXPECT_EQ(other.close(), kOk);
  }

  int toParent[2];
  ASSERT_EQ(::pipe(toParent), 0);
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(toParent[0]);
    File f;
    // The child must open the file itself. A descriptor inherited through fork() shares the
    // parent's open file description, and with it the lock, so it would never have to wait. The
    // child leaves by _exit() with a different code for each step, without running the parent's
    // test clean-up.
    if (f.open(name("MSGINFO.BBS"), OpenMode::kReadWrite) != 0) ::_exit(2);
    if (::write(toParent[1], "w", 1) != 1) ::_exit(3);  // about to wait for the lock
    if (f.lockRange(0, 406) != 0) ::_exit(4);
    char seen = 0;
    if (f.seek(100) != 0 || f.readExact(&seen, 1) != 0) ::_exit(5);
    if (::write(toParent[1], "l", 1) != 1) ::_exit(6);
    f.unlockRange(0, 406);
    ::_exit(seen == 'P' ? 0 : 7);
  }
  ::close(toParent[1]);
  ASSERT_EQ(readByte(toParent[0], 10000), 'w');
  // The child is now blocked in the kernel; it must not get the lock while the
  // holder keeps it. What the holder writes before unlocking is what the child
  // reads after it: that proves the order whatever the scheduling.
  EXPECT_EQ(readByte(toParent[0], 300), 0) << "the second process got the lock";
  ASSERT_EQ(holder.seek(100), kOk);
  ASSERT_EQ(holder.write("P"), kOk);
  // The byte must be in the file before the lock goes; the child may read offset 100 the moment it
  // is released.
  ASSERT_EQ(holder.flush(), kOk);
  ASSERT_EQ(holder.unlockRange(0, 406), kOk);
  EXPECT_EQ(readByte(toParent[0], 10000), 'l');
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "7: the child read the range before the holder wrote it";
  ::close(toParent[0]);
  EXPECT_EQ(holder.close(), kOk);
}

TEST_F(FileTest, LockOnAClosedFile) {
  File f;
  // A closed handle is refused before any system call is made.
  EXPECT_EQ(f.lockRange(0, 1), kFileNotOpen);
  EXPECT_EQ(f.unlockRange(0, 1), kFileNotOpen);
}

}  // namespace
}  // namespace vorlan::platform
