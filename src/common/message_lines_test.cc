/*
 * Pins down how message text is cut into lines and searched. A test puts its own bytes into the
 * global CurrentMessage through MessageText, then calls readLine, headerField, findLine or
 * findTearAndOrigin, which work on that global and take or leave offsets into it. The expected
 * offsets are counted by hand from the literals, so changing a text means counting again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/current_message.h"

namespace vorlan {
namespace {

// Puts a text of its own into CurrentMessage for one test, whatever buffer the
// run allocated, and gives the previous one back afterwards.
class MessageText {
 public:
  // saved_ is declared before bytes_ and copies the old state before the body overwrites it. Bytes
  // beyond the text are zero.
  explicit MessageText(const std::string& text, size_t bufferSize = 0)
      : saved_(CurrentMessage), bytes_(std::max(bufferSize, text.size()), 0) {
    std::copy(text.begin(), text.end(), bytes_.begin());
    CurrentMessage = CurrentMessageState();
    CurrentMessage.MessageBuffer = bytes_.data();
    CurrentMessage.bufferSize = static_cast<uint32_t>(bytes_.size());
    CurrentMessage.textLength = static_cast<uint16_t>(text.size());
  }
  // Two objects in one scope unwind in reverse order, so the later one brings back the earlier
  // one's text before that one restores the original.
  ~MessageText() { CurrentMessage = saved_; }

 private:
  CurrentMessageState saved_;
  std::vector<unsigned char> bytes_;
};

TEST(ReadLine, CrLfAndTheEnd) {
  MessageText m("AB\r\nC");
  uint16_t pos = 0;
  std::string line;
  EXPECT_FALSE(readLine(pos, line));
  EXPECT_EQ(line, "AB");
  // A, B, CR and LF take offsets 0 to 3, so the next line starts at 4.
  EXPECT_EQ(pos, 4);
  EXPECT_FALSE(readLine(pos, line));
  EXPECT_EQ(line, "C");
  // The unterminated "C" still counted as a line; the end is reported by the call after it, with
  // the line emptied.
  EXPECT_TRUE(readLine(pos, line));
  EXPECT_EQ(line, "");
}

TEST(ReadLine, LongLineIsCutAndPositionPassesItsCr) {
  MessageText m(std::string(300, 'x') + "\rNEXT");
  uint16_t pos = 0;
  std::string line;
  readLine(pos, line);
  EXPECT_EQ(line, std::string(255, 'x'));
  EXPECT_EQ(pos, 301);

  MessageText soft(std::string(254, 'x') + "\x8d" "\nyz\r");  // the blank is the 255th
  pos = 0;
  readLine(pos, line);
  EXPECT_EQ(line, std::string(254, 'x') + " ");
  EXPECT_EQ(pos, 259);
}

TEST(ReadLine, SoftCrIsABlankStrayLfIsDroppedNulEndsTheLine) {
  // The literal is split because B is a hex digit and would be read as part of \x8d. Length 7
  // keeps the embedded NUL and leaves out the final CR, so "D" ends with the text.
  MessageText m(std::string("A\x8d" "B\nC\0D\r", 7));
  uint16_t pos = 0;
  std::string line;
  readLine(pos, line);
  EXPECT_EQ(line, "A BC");
  EXPECT_EQ(pos, 6);
  readLine(pos, line);
  EXPECT_EQ(line, "D");
}

TEST(ReadLine, NeverReadsPastTheBufferEvenWhenTextLengthClaimsMore) {
  MessageText m("ABC");
  CurrentMessage.textLength = 60000;  // a damaged count must not leave the buffer
  uint16_t pos = 0;
  std::string line;
  EXPECT_FALSE(readLine(pos, line));
  EXPECT_EQ(line, "ABC");
  EXPECT_EQ(findLine(0, "ABCD"), 0);
}

TEST(HeaderField, TheLineAtItsOffsetCutToTheFieldWidth) {
  MessageText m("03 Jun 24  14:30:22\rA Rather Long Name\rShort\r");
  EXPECT_EQ(headerField(0, 20), "03 Jun 24  14:30:22");
  // The date is 19 characters and its CR sits at 19, so the name starts at 20; its 18 characters
  // and a CR put the next field at 39.
  EXPECT_EQ(headerField(20, 8), "A Rather");
  EXPECT_EQ(headerField(39, 36), "Short");
}

TEST(FindLine, PrefixMatchesOnlyAtLineStartsExactly) {
  // "DATE" and its NUL fill offsets 0 to 4, hence the searches from 5. The first two candidates
  // fail on a missing colon and on lower case; the LF before the third is stepped over.
  const std::string text = std::string("DATE") + '\0' + "BODY\rSEEN-BY 1/2\rseen-by: 1/2\r" +
                           "\nSEEN-BY: 1/3\rSEEN-BY: 1/4\r";
  MessageText m(text);
  uint16_t first = findLine(5, "SEEN-BY:");
  EXPECT_EQ(first, text.find("SEEN-BY: 1/3"));
  EXPECT_EQ(findLine(first + 1, "SEEN-BY:"), text.find("SEEN-BY: 1/4"));
  EXPECT_EQ(findLine(5, "\x01PATH:"), 0);
  EXPECT_EQ(findLine(5, "SEEN-BY: 1/4\rX"), 0);  // runs past the end of the text
}

struct TearCase {
  const char* name;
  std::string body;
  int tear;    // offset within the body, -1 = none
  int origin;  // offset within the body, -1 = none
};

TEST(FindTearAndOrigin, LastTearAndTheOriginAfterIt) {
  // These two bytes keep the body away from offset 0, which can then mean "none": body offset 3 is
  // expected as 5, and -1 as 0.
  const std::string head = std::string("D") + '\0';
  const TearCase cases[] = {
      {"plain", "HI\r--- ED\r * Origin: X (1:2/3)\rSEEN-BY: 2/3\r", 3, 10},
      {"two tears", "A\r---\r * Origin: early\r--- LATE\rX\r", 23, -1},
      {"no tear", "A\r * Origin: Y\r", -1, 2},
      {"tear at the very end", "A\r---", 2, -1},
      {"nothing", "A\rB\r", -1, -1},
  };
  for (const TearCase& c : cases) {
    MessageText m(head + c.body);
    CurrentMessage.bodyOffset = static_cast<uint16_t>(head.size());
    findTearAndOrigin();
    auto at = [&](int off) { return off < 0 ? 0 : static_cast<int>(head.size()) + off; };
    EXPECT_EQ(CurrentMessage.tearOffset, at(c.tear)) << c.name;
    EXPECT_EQ(CurrentMessage.originOffset, at(c.origin)) << c.name;
  }
}

// A text that fills all 65535 bytes textLength can count: stepping past the
// last line must not wrap a 16-bit offset back to 0 and search again.
TEST(FindTearAndOrigin, FullLengthTextWithoutFinalCrEnds) {
  std::string text = std::string("D") + '\0' + "A\r---";
  text += std::string(65535 - text.size(), 'x');
  MessageText m(text);
  CurrentMessage.bodyOffset = 2;
  findTearAndOrigin();
  EXPECT_EQ(CurrentMessage.tearOffset, 4);
  EXPECT_EQ(CurrentMessage.originOffset, 0);
  // From the tear line at 4, one read cuts the text but must move the position to 65535, the
  // largest value it can hold.
  uint16_t pos = 4;
  std::string line;
  EXPECT_FALSE(readLine(pos, line));
  EXPECT_EQ(pos, 65535);
  EXPECT_TRUE(readLine(pos, line));
}

}  // namespace
}  // namespace vorlan
