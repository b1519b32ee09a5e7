#include "scan/export_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/current_message.h"
#include "config/settings.h"
#include "support/module_test.h"

namespace vorlan {
namespace {

const std::string kHead = std::string("05 Jan 94  09:03:00\0All\0Sysop\0Hi\0AREA:TEST\r", 43);

// Puts a message into MessageBuffer as the export scan leaves it after
// reading the text: header strings, AREA: line, text, final NUL.
void loadText(const std::string& text) {
  ASSERT_TRUE(allocateMessageBuffer(16384));
  resetCurrentMessage();
  std::string all = kHead + text + std::string(1, '\0');
  std::copy(all.begin(), all.end(), CurrentMessage.MessageBuffer);
  CurrentMessage.textLength = static_cast<uint16_t>(all.size());
  CurrentMessage.toOffset = 20;
  CurrentMessage.fromOffset = 24;
  CurrentMessage.subjectOffset = 30;
  CurrentMessage.areaLineOffset = 33;
  CurrentMessage.bodyOffset = static_cast<uint16_t>(kHead.size());
}

std::string body() {
  const auto* b = CurrentMessage.MessageBuffer;
  EXPECT_EQ(b[CurrentMessage.textLength - 1], 0) << "final NUL";
  return std::string(reinterpret_cast<const char*>(b) + CurrentMessage.bodyOffset,
                     CurrentMessage.textLength - 1 - CurrentMessage.bodyOffset);
}

std::string lineAt(uint16_t offset) {
  if (offset == 0) return "(none)";
  const char* b = reinterpret_cast<const char*>(CurrentMessage.MessageBuffer);
  std::string line;
  while (offset < CurrentMessage.textLength && b[offset] != '\r') line += b[offset++];
  return line;
}

using ExportTextTest = test::ModuleTest;

TEST_F(ExportTextTest, PidLineIsAddedAsTheFirstLine) {
  loadText("\x01MSGID: 1:234/5 1\rHello\r");
  ASSERT_TRUE(addPidKludge());
  EXPECT_EQ(body(), "\x01PID: Vorlan 1.0b12\r\x01MSGID: 1:234/5 1\rHello\r");
  EXPECT_EQ(lineAt(CurrentMessage.areaLineOffset), "AREA:TEST");
}

TEST_F(ExportTextTest, ExistingPidLineGetsThisProgramInFront) {
  loadText("\x01MSGID: 1:234/5 1\r\x01PID: XY 1.0\rHello\r");
  ASSERT_TRUE(addPidKludge());
  EXPECT_EQ(body(), "\x01MSGID: 1:234/5 1\r\x01PID:Vorlan 1.0b12 &  XY 1.0\rHello\r");
}

struct TearCase {
  const char* name;
  std::string text;
  bool retear, striptear;
  std::string expected;
  std::string tearLine, originLine;
};

void PrintTo(const TearCase& c, std::ostream* os) { *os << c.name; }

class TearAndOriginTest : public ExportTextTest,
                          public ::testing::WithParamInterface<TearCase> {};

// The order of the export scan: look for the lines, add the origin (and a tear
// line) when missing, then replace the tear line as configured.
TEST_P(TearAndOriginTest, AddsAndReplacesLines) {
  const TearCase& c = GetParam();
  settings.RETEAR = c.retear;
  settings.STRIPTEAR = c.striptear;
  loadText(c.text);
  findTearAndOrigin();
  if (CurrentMessage.originOffset == 0) {
    NetAddress aka{1, 234, 5, 0, ""};
    ASSERT_TRUE(addOriginLine(aka));
  }
  if (c.retear || c.striptear) {
    ASSERT_TRUE(replaceTearLine());
  }
  EXPECT_EQ(body(), c.expected);
  EXPECT_EQ(lineAt(CurrentMessage.tearOffset), c.tearLine);
  EXPECT_EQ(lineAt(CurrentMessage.originOffset), c.originLine);
}

const std::string kOrigin = " * Origin: Here (1:234/5)";

INSTANTIATE_TEST_SUITE_P(
    Cases, TearAndOriginTest,
    ::testing::Values(
        TearCase{"neither", "Hello\r", false, false,
                 "Hello\r--- \r * Origin: (1:234/5)\r", "--- ", " * Origin: (1:234/5)"},
        TearCase{"neither_retear", "Hello\r", true, false,
                 "Hello\r--- Vorlan 1.0b12\r * Origin: (1:234/5)\r", "--- Vorlan 1.0b12",
                 " * Origin: (1:234/5)"},
        TearCase{"neither_last_line_without_cr", "Hello", false, false,
                 "Hello\r--- \r * Origin: (1:234/5)\r", "--- ", " * Origin: (1:234/5)"},
        TearCase{"empty_text", "", false, false, "--- \r * Origin: (1:234/5)\r", "--- ",
                 " * Origin: (1:234/5)"},
        TearCase{"tear_only", "Hello\r--- Ed 1\rtrailer\r", false, false,
                 "Hello\r--- Ed 1\rtrailer\r * Origin: (1:234/5)\r", "--- Ed 1",
                 " * Origin: (1:234/5)"},
        TearCase{"tear_only_retear", "Hello\r--- Ed 1\r\ntrailer\r", true, false,
                 "Hello\r--- Vorlan 1.0b12\rtrailer\r * Origin: (1:234/5)\r",
                 "--- Vorlan 1.0b12", " * Origin: (1:234/5)"},
        TearCase{"origin_only", "Hello\r" + kOrigin + "\r", false, false,
                 "Hello\r" + kOrigin + "\r", "(none)", kOrigin},
        TearCase{"origin_only_retear", "Hello\r" + kOrigin + "\r", true, false,
                 "Hello\r--- Vorlan 1.0b12\r" + kOrigin + "\r", "--- Vorlan 1.0b12", kOrigin},
        TearCase{"both", "Hello\r--- Ed 1\r" + kOrigin + "\r", false, false,
                 "Hello\r--- Ed 1\r" + kOrigin + "\r", "--- Ed 1", kOrigin},
        TearCase{"both_retear", "Hello\r--- Ed 1\r" + kOrigin + "\r", true, false,
                 "Hello\r--- Vorlan 1.0b12\r" + kOrigin + "\r", "--- Vorlan 1.0b12", kOrigin},
        TearCase{"both_striptear_wins", "Hello\r--- Ed 1\r" + kOrigin + "\r", true, true,
                 "Hello\r--- \r" + kOrigin + "\r", "--- ", kOrigin},
        TearCase{"tear_last_without_cr_striptear", "Hello\r--- Ed 1", false, true,
                 "Hello\r--- \r * Origin: (1:234/5)\r", "--- ", " * Origin: (1:234/5)"}),
    [](const ::testing::TestParamInfo<TearCase>& info) { return info.param.name; });

TEST_F(ExportTextTest, OriginNamesPointAndDomainOfTheAka) {
  loadText("Hello\r");
  findTearAndOrigin();
  ASSERT_TRUE(addOriginLine(NetAddress{2, 250, 1, 7, "fidonet"}));
  EXPECT_EQ(body(), "Hello\r--- \r * Origin: (2:250/1.7@fidonet)\r");
}

TEST_F(ExportTextTest, InsertionBeyondTheCapacityIsRefusedAndChangesNothing) {
  loadText("Hello\r");
  settings.MSGBUFSIZE = CurrentMessage.textLength + 3;
  const std::string before = body();
  EXPECT_FALSE(insertText("four", CurrentMessage.bodyOffset));
  EXPECT_TRUE(insertText("two", CurrentMessage.bodyOffset));
  EXPECT_EQ(body(), "two" + before);
  findTearAndOrigin();
  EXPECT_FALSE(addOriginLine(NetAddress{1, 234, 5, 0, ""}));
  EXPECT_FALSE(addPidKludge());
  EXPECT_EQ(body(), "two" + before);
}

}  // namespace
}  // namespace vorlan
