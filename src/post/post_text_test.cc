/*
 * Compares the built texts byte by byte with expected strings, so a change of spacing, order or
 * line ends in the builders shows up here. The version is taken from kVersion and need not be
 * edited in these tests. Only the serial test touches shared state, the clock, and it puts that
 * back.
 */
#include "post/post_text.h"

#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "platform/clock.h"

namespace vorlan {
namespace {

TEST(PostText, BodyLinesEndInCr) {
  struct Case {
    std::string raw, body;
  };
  // The row with a NUL passes its length, 4, because a string built from the bare literal would
  // stop after "a". The last row shows that bytes above 127 are left alone.
  const Case cases[] = {
      {"", ""},
      {"one", "one\r"},
      {"one\n", "one\r"},
      {"one\ntwo\n", "one\rtwo\r"},
      {"one\r\ntwo\r\n", "one\rtwo\r"},
      {"one\rtwo", "one\rtwo\r"},
      {"\n\nthree\n\n", "\r\rthree\r\r"},
      {std::string("a\0b\n", 4), "ab\r"},
      {"caf\xc3\xa9 \x8d soft\n", "caf\xc3\xa9 \x8d soft\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageBody(c.raw), c.body) << c.raw;
  }
}

TEST(PostText, EchomailTextAsAnEditorWritesIt) {
  PostOptions o;
  NetAddress own;
  own.zone = 2, own.net = 250, own.node = 100;
  EXPECT_EQ(echomailText(o, own, "Hello\r", 0x1234abcd),
            std::string("\001MSGID: 2:250/100 1234abcd\rHello\r--- vlpost ") + kVersion +
                "\r * Origin: (2:250/100)\r");
  o.originGiven = true;
  o.origin = "The Test BBS";
  o.charset = "UTF-8 4";
  own.point = 3;
  own.domain = "fidonet";
  // With an empty body the tear line follows directly after the control lines.
  EXPECT_EQ(echomailText(o, own, "", 1),
            std::string("\001MSGID: 2:250/100.3@fidonet 00000001\r\001CHRS: UTF-8 4\r--- vlpost ") +
                kVersion + "\r * Origin: The Test BBS (2:250/100.3@fidonet)\r");
}

TEST(PostText, NetmailTextCarriesTheAddressingKludges) {
  PostOptions o;
  o.netmailTo.zone = 1, o.netmailTo.net = 2, o.netmailTo.node = 3;
  NetAddress own;
  own.zone = 2, own.net = 250, own.node = 100;
  EXPECT_EQ(netmailText(o, own, "Hi\r", 0xff),
            std::string("\001INTL 1:2/3 2:250/100\r\001MSGID: 2:250/100 000000ff\rHi\r--- vlpost ") +
                kVersion + "\r");
  o.netmailTo.point = 4;
  own.point = 5;
  // The comparison stops before the serial, which has its own test. INTL stays free of points
  // while MSGID carries the 5.
  const std::string expected = "\001INTL 1:2/3 2:250/100\r\001FMPT 5\r\001TOPT 4\r\001MSGID: 2:250/100.5 ";
  EXPECT_EQ(netmailText(o, own, "", 0).substr(0, expected.size()), expected);
}

TEST(PostText, SerialsFollowTheClock) {
  platform::DosDateTime t;
  // One day and five seconds after the start of 1970: 86400 + 5 = 86405.
  t.year = 1970, t.month = 1, t.day = 2, t.hour = 0, t.minute = 0, t.second = 5;
  platform::setClockForTesting(t);
  EXPECT_EQ(msgidSerial(0), 86405u);
  EXPECT_EQ(msgidSerial(3), 86408u);
  t.year = 2026, t.month = 3, t.day = 1, t.hour = 12, t.minute = 0, t.second = 0;
  platform::setClockForTesting(t);
  EXPECT_EQ(msgidSerial(0), 1772366400u);  // 2026-03-01 12:00:00
  // The clock would otherwise stay fixed for tests that run later in this program.
  platform::setClockForTesting(std::nullopt);
}

}  // namespace
}  // namespace vorlan
