/*
 * Feeds the line reader strings from memory and files from a temporary directory and compares the
 * lines that come out. The memory cases go through linesOf, which also expects that no read error
 * was recorded. The file cases cover block refills and the DOS error of a missing file, and the
 * last test covers the line normalizer.
 */
#include "config/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorlan {
namespace {

std::vector<std::string> linesOf(std::string data) {
  TextFile f;
  f.openMemory(std::move(data));
  std::vector<std::string> lines;
  std::string line;
  while (f.nextLine(line)) lines.push_back(line);
  EXPECT_EQ(f.error(), 0);
  return lines;
}

using Lines = std::vector<std::string>;

struct LineCase {
  const char* name;
  std::string data;
  Lines expected;
};

TEST(TextFile, LineEnds) {
  const LineCase cases[] = {
      {"cr lf", "A\r\nB\r\n", {"A", "B"}},
      {"cr alone", "A\rB\r", {"A", "B"}},
      {"lf alone, as on Linux", "A\nB\n", {"A", "B"}},
      {"mixed", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
      {"last line without end", "A\r\nB", {"A", "B"}},
      {"empty lines kept", "\r\n\r\nA\n\n", {"", "", "A", ""}},
      {"lf cr is two ends", "A\n\rB", {"A", "", "B"}},
      {"ctrl-z ends the file", "A\r\nB\x1a" "C\r\nD\r\n", {"A", "B"}},
      {"ctrl-z at a line start", "A\r\n\x1a" "B\r\n", {"A"}},
      {"empty file", "", {}},
      {"nul bytes are text", std::string("A\0B\r\n", 5), {std::string("A\0B", 3)}},
  };
  for (const LineCase& c : cases) EXPECT_EQ(linesOf(c.data), c.expected) << c.name;
}

TEST(TextFile, LongLinesAreCutAt255AndTheRestSkipped) {
  std::string longLine(300, 'X');
  // Index 254 is the 255th character, the last one kept, and index 255 the first one dropped, so a
  // cut one place too early or too late shows in the last character.
  longLine[254] = 'Y';
  longLine[255] = 'Z';
  Lines lines = linesOf(longLine + "\r\nNEXT\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].back(), 'Y');
  EXPECT_EQ(lines[1], "NEXT");
}

TEST(TextFile, ReadsAFileAcrossBlockBoundaries) {
  test::TempDir dir(true);
  std::string data;
  Lines expected;
  // The 2000 lines come to 19890 bytes, so the data spans five of the reader's 4096-byte blocks.
  for (int i = 0; i < 2000; ++i) {
    expected.push_back("LINE " + std::to_string(i));
    data += expected.back() + (i % 2 ? "\r\n" : "\n");
  }
  test::writeFile(dir.file("lines.txt"), data);
  TextFile f;
  ASSERT_EQ(f.open("LINES.TXT"), 0);
  Lines got;
  std::string line;
  while (f.nextLine(line)) got.push_back(line);
  EXPECT_EQ(f.error(), 0);
  EXPECT_EQ(f.close(), 0);
  EXPECT_EQ(got, expected);
}

TEST(TextFile, MissingFileIsError2) {
  test::TempDir dir(true);
  TextFile f;
  EXPECT_EQ(f.open("NONE.CTL"), 2);
}

TEST(NormalizeConfigLine, UpperCasesAsciiAndTurnsTabsIntoBlanks) {
  // The byte E4 lies outside ASCII and has to come through unchanged.
  std::string line = "aka\t1:2/3 \xe4z";
  normalizeConfigLine(line);
  EXPECT_EQ(line, "AKA 1:2/3 \xe4Z");
}

}  // namespace
}  // namespace vorlan
