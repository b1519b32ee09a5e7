// A message base at the limits of its 16-bit numbers: mail that no longer
// fits waits in the netmail directory, unrecorded and unforwarded, and the
// run after the base has been packed tosses it as new.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/sweep_fixture.h"
#include "support/base_checker.h"

namespace vorlan::test {
namespace {

const char* const kFullLog =
    "Message base is full, messages for board 1 wait in the netmail directory until it has been packed";

std::string pascalField(const std::string& text, size_t width) {
  std::string f(1, static_cast<char>(text.size()));
  return f + text + std::string(width - text.size(), '\0');
}

// A consistent base of one message on board 1 with the given number, whose
// text takes `blocks` blocks from block 0.
void writeBase(const std::string& dir, uint16_t number, uint16_t blocks) {
  std::string info;
  put16(info, number);
  put16(info, number);
  put16(info, 1);
  put16(info, 1);  // board 1
  info.resize(406, '\0');
  writeFile(dir + "/MSGINFO.BBS", info);
  std::string h;
  put16(h, number);
  h += std::string(6, '\0');
  put16(h, 0);
  put16(h, blocks);
  h += std::string(12, '\0');
  h += std::string(1, '\0') + std::string(1, '\0') + std::string(1, '\x01');  // attributes, board
  h += pascalField("09:00", 5) + pascalField("06-03-24", 8) + pascalField("All", 35) +
       pascalField("Sysop", 35) + pascalField("Old", 72);
  ASSERT_EQ(h.size(), 187u);
  writeFile(dir + "/MSGHDR.BBS", h);
  std::string idx;
  put16(idx, number);
  idx += '\x01';
  writeFile(dir + "/MSGIDX.BBS", idx);
  writeFile(dir + "/MSGTOIDX.BBS", pascalField("All", 35));
  writeFile(dir + "/MSGTXT.BBS", "");
  ASSERT_EQ(::truncate((dir + "/MSGTXT.BBS").c_str(), static_cast<off_t>(blocks) * 256), 0);
}

struct Limit {
  const char* name;
  uint16_t number;
  uint16_t blocks;
  bool secure = false;  // SECURE: the waiting mail passed the check when it came in
};

class FullBase : public ::testing::TestWithParam<Limit> {};

TEST_P(FullBase, MailWaitsUntilTheBaseIsPackedAndIsThenTossedOnce) {
  SweepSystem s(GetParam().secure ? "SECURE\r\n" : "");
  s.system().writeAreas("1 FIDO.TECH 2:250/1 2:250/2\r\n");
  const std::string qbbs = s.path("QBBS");
  writeBase(qbbs, GetParam().number, GetParam().blocks);
  const BaseCheck before = checkBase(qbbs);
  ASSERT_TRUE(before.consistent()) << before.report();
  const std::string infoBefore = readFile(qbbs + "/MSGINFO.BBS");
  if (GetParam().secure) {
    // Written by a system behind the uplink: the packed messages name it, the
    // packet names the uplink, which passes the check.
    std::string messages;
    for (const char* subject : {"Late one", "Late two"}) {
      messages += std::string(messages.empty() ? "" : ", ") +
                  echoJson("FIDO.TECH", subject, std::string("Body of ") + subject + "\\n", "\"orig\": \"2:250/7\"");
    }
    s.system().packet("0000F001.PKT", "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [" + messages + "]}");
  } else {
    writeFile(s.path("0000F001.PKT"), s.packetBytes({"Late one", "Late two"}));
  }

  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(countOf(s.log(), kFullLog), 1u) << s.log();
  EXPECT_EQ(readFile(qbbs + "/MSGINFO.BBS"), infoBefore);
  const BaseCheck during = checkBase(qbbs);
  EXPECT_TRUE(during.consistent()) << during.report();
  EXPECT_EQ(during.messages.size(), 1u);
  EXPECT_FALSE(exists(s.path("0000F001.PKT")));
  // Both wait with their AREA: line; nothing went out to 2:250/2 yet.
  std::vector<StoredMessage> waiting = s.system().stored("MAIL");
  ASSERT_EQ(waiting.size(), 2u) << r.output;
  for (const StoredMessage& m : waiting) EXPECT_EQ(m.text.compare(0, 15, "AREA:FIDO.TECH\r"), 0) << m.text;
  EXPECT_TRUE(listDir(s.path("TEMP")).empty());
  // A run while the base is still full leaves them waiting as they are.
  r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(s.system().stored("MAIL").size(), 2u) << r.output;
  EXPECT_TRUE(listDir(s.path("HOLD")).empty()) << r.output;
  EXPECT_TRUE(listDir(s.path("TEMP")).empty());

  // The sysop packs the base: here, it starts empty.
  for (const char* f : {"MSGINFO.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGTXT.BBS"}) {
    std::remove((qbbs + "/" + f).c_str());
  }
  r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const BaseCheck after = checkBase(qbbs);
  EXPECT_TRUE(after.consistent()) << after.report();
  ASSERT_EQ(after.messages.size(), 2u) << r.output;
  EXPECT_EQ(after.messages[0].subject, "Late one");
  EXPECT_EQ(after.messages[1].subject, "Late two");
  EXPECT_TRUE(listDir(s.path("DUP")).empty()) << "tossed as new, not as duplicates";
  // What remains in MAIL is the attach of the bundle that now went to 2:250/2.
  waiting = s.system().stored("MAIL");
  ASSERT_EQ(waiting.size(), 1u) << r.output;
  EXPECT_EQ(waiting[0].text.find("AREA:"), std::string::npos);
  EXPECT_TRUE(listDir(s.path("HOLD")).empty()) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Limits, FullBase,
                         ::testing::Values(Limit{"LastMessageNumber", 32767, 0},
                                           // 255 blocks left: less than the largest text needs
                                           Limit{"TextBlocks", 5, 65281},
                                           Limit{"LastMessageNumberUnderSecure", 32767, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });


// The same wait, ended by the real packer: renumbering frees the message
// numbers, purging the old text frees the blocks.
struct PackCase {
  const char* name;
  uint16_t number;
  uint16_t blocks;
  std::vector<std::string> vlpackArgs;
  size_t oldKept;
};

class FullBasePacked : public ::testing::TestWithParam<PackCase> {};

TEST_P(FullBasePacked, AfterVlpackTheWaitingMailIsTossedOnce) {
  SweepSystem s;
  s.system().writeAreas("1 FIDO.TECH 2:250/1 2:250/2\r\n");
  const std::string qbbs = s.path("QBBS");
  writeBase(qbbs, GetParam().number, GetParam().blocks);
  writeFile(s.path("0000F001.PKT"), s.packetBytes({"Late one", "Late two"}));
  RunResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(s.system().stored("MAIL").size(), 2u) << r.output;

  r = runProgram("vlpack", GetParam().vlpackArgs, s.path(""), {{"VORLAN_CLOCK", "2024-07-10 12:00:00"}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const BaseCheck packed = checkBase(qbbs);
  ASSERT_TRUE(packed.consistent()) << packed.report();
  ASSERT_EQ(packed.messages.size(), GetParam().oldKept);

  r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const BaseCheck after = checkBase(qbbs);
  EXPECT_TRUE(after.consistent()) << after.report();
  ASSERT_EQ(after.messages.size(), GetParam().oldKept + 2) << r.output;
  EXPECT_EQ(after.messages[GetParam().oldKept].subject, "Late one");
  EXPECT_EQ(after.messages[GetParam().oldKept + 1].subject, "Late two");
  EXPECT_EQ(after.messages.back().number, static_cast<int>(GetParam().oldKept + 2));
  EXPECT_EQ(countOf(s.log(), kFullLog), 1u) << "nothing waits any more: " << s.log();
  EXPECT_TRUE(listDir(s.path("DUP")).empty()) << "tossed as new, not as duplicates";
  const std::vector<StoredMessage> waiting = s.system().stored("MAIL");
  ASSERT_EQ(waiting.size(), 1u) << r.output;
  EXPECT_EQ(waiting[0].text.find("AREA:"), std::string::npos);

  // A third run finds nothing left to toss: the mail was tossed once.
  r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(checkBase(qbbs).messages.size(), GetParam().oldKept + 2);
}

INSTANTIATE_TEST_SUITE_P(Limits, FullBasePacked,
                         ::testing::Values(PackCase{"LastMessageNumber", 32767, 0, {}, 1},
                                           PackCase{"TextBlocks", 5, 65281, {"--days", "30"}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlan::test
