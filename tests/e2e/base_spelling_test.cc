// The five files of the message base and ECHOMAIL.BBS are one set with one
// spelling. An editor that knows only lower-case names makes a second set
// beside ours; a run that finds two sets stops before it touches either. A set
// in lower case is used as it is and grows in lower case, and a new base in
// lower case starts from an empty msginfo.bbs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/toss_fixture.h"

namespace vorlan::test {
namespace {

// The five files as listDir gives them, in byte order.
const std::vector<std::string> kUpperSorted = {"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS", "MSGTOIDX.BBS", "MSGTXT.BBS"};
const std::vector<std::string> kLowerSorted = {"msghdr.bbs", "msgidx.bbs", "msginfo.bbs", "msgtoidx.bbs", "msgtxt.bbs"};

std::map<std::string, std::string> filesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : listDir(dir)) files[name] = readFile(dir + "/" + name);
  return files;
}

// The editor's base (tests/fixtures/hudson-editor: four local messages, an
// echomail.bbs), copied into `dir` under its own lower-case names.
void copyEditorBase(const std::string& dir, const std::vector<std::string>& leaveOut = {}) {
  const std::string fixture = sourcePath("tests/fixtures/hudson-editor");
  for (const std::string& name : listDir(fixture)) {
    bool skip = false;
    for (const std::string& l : leaveOut) skip = skip || l == name;
    if (!skip) writeFile(dir + "/" + name, readFile(fixture + "/" + name));
  }
}

std::string onePacket(TossSystem& s) {
  s.packet("0000AAAA.PKT", "{\"from\": \"2:250/1\", \"to\": \"2:250/100\", \"messages\": [" +
                               echoJson("FIDO.TECH", "Tossed in", "Text\\n") + "]}");
  return "0000AAAA.PKT";
}

const char* const kAreas = "1 FIDO.TECH 2:250/1 2:250/2\r\n3 LOCAL.THREE 2:250/2\r\n7 LOCAL.SEVEN 2:250/2\r\n";

TEST(BaseSpelling, TwoSetsStopTheRunNamingBothAndNothingChanges) {
  struct Case {
    const char* name;
    std::vector<std::string> lowerFiles;  // of the editor's set beside the upper-case base
    const char* upperName;                // the two names the error gives
    const char* lowerName;
  } cases[] = {
      {"the editor's whole set", {}, "MSGHDR.BBS", "msghdr.bbs"},
      {"only its echomail.bbs",
       {"msghdr.bbs", "msgidx.bbs", "msginfo.bbs", "msgtoidx.bbs", "msgtxt.bbs"},
       "MSGHDR.BBS",
       "echomail.bbs"},
  };
  for (const Case& c : cases) {
    TossSystem s("", kAreas);
    ASSERT_EQ(s.run({onePacket(s)}).exitCode, 0);  // our base, in upper case
    copyEditorBase(s.path("QBBS"), c.lowerFiles);
    const std::string packet = onePacket(s);
    const auto before = filesIn(s.path("QBBS"));
    RunResult r = s.run({});
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.output;
    const std::string line = std::string("*** FATAL ERROR:  Two message bases in QBBS/: ") + c.upperName + " and " +
                             c.lowerName + "; keep one set ***";
    EXPECT_NE(r.output.find(line), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_NE(s.log().find(line), std::string::npos) << s.log();
    EXPECT_EQ(filesIn(s.path("QBBS")), before) << c.name;
    EXPECT_TRUE(exists(s.path(packet))) << c.name;
  }
}

TEST(BaseSpelling, ALowerCaseSetIsUsedAndWhatIsCreatedFollowsIt) {
  TossSystem s("", kAreas);
  copyEditorBase(s.path("QBBS"), {"msgtoidx.bbs"});  // the one file made anew
  RunResult r = s.run({onePacket(s)});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  r = s.run({"-O"});  // the editor's messages go out
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(listDir(s.path("QBBS")), kLowerSorted);
  // Five headers: the editor's four and the one tossed in, all indexed.
  EXPECT_EQ(readFile(s.path("QBBS/msghdr.bbs")).size(), 5u * 187);
  EXPECT_EQ(readFile(s.path("QBBS/msgidx.bbs")).size(), 5u * 3);
  EXPECT_EQ(readFile(s.path("QBBS/msgtoidx.bbs")).size(), 5u * 36);
  // The editor's echomail was exported from its own list, which is gone now.
  EXPECT_NE(r.output.find("Using ECHOMAIL.BBS to scan outbound messages"), std::string::npos) << r.output;
}

TEST(BaseSpelling, AnEmptyLowerCaseMsgInfoStartsANewBaseInLowerCase) {
  TossSystem s("", kAreas);
  writeFile(s.path("QBBS/msginfo.bbs"), "");
  RunResult r = s.run({onePacket(s)});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(listDir(s.path("QBBS")), kLowerSorted);
  EXPECT_EQ(readFile(s.path("QBBS/msginfo.bbs")).size(), 406u);
  EXPECT_EQ(readFile(s.path("QBBS/msghdr.bbs")).size(), 187u);
  // And without it, a new base is upper case, as it always was.
  TossSystem plain("", kAreas);
  ASSERT_EQ(plain.run({onePacket(plain)}).exitCode, 0);
  EXPECT_EQ(listDir(plain.path("QBBS")), kUpperSorted);
}

}  // namespace
}  // namespace vorlan::test
