/*
 * Checks parsePostOptions from the outside: argument lists go in, and the fields of the returned
 * record are compared. Usage errors are recognised by a fragment of their text, so rewording a
 * message in the parser can fail a test here. No configuration or message base is needed, as the
 * parser works on its arguments alone.
 */
#include "post/post_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlan {
namespace {

// The same command line in three spellings has to give the same record. Two of them write the area
// tag in lower case, so the change to upper case is checked as well.
TEST(PostOptions, ShortLongAndJoinedFormsReadAlike) {
  const std::vector<std::vector<std::string>> lines = {
      {"-a", "fido.tech", "-f", "John Doe", "-t", "Jane", "-s", "Hello", "-p", "text.txt"},
      {"--area", "FIDO.TECH", "--from=John Doe", "--to", "Jane", "--subject=Hello", "--private",
       "--file", "text.txt"},
      {"-afido.tech", "-fJohn Doe", "-tJane", "-sHello", "-p", "--", "text.txt"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(args[0]);
    const PostOptions o = parsePostOptions(args);
    // On a failure the parser's own error text is printed, which tells more than the action value.
    ASSERT_EQ(o.action, PostAction::kPost) << o.error;
    EXPECT_EQ(o.areaTag, "FIDO.TECH");
    EXPECT_EQ(o.fromName, "John Doe");
    EXPECT_EQ(o.toName, "Jane");
    EXPECT_EQ(o.subject, "Hello");
    EXPECT_TRUE(o.isPrivate);
    EXPECT_EQ(o.textFile, "text.txt");
    EXPECT_FALSE(o.netmail);
  }
}

// A missing file name leaves textFile empty while "-" is kept as it stands, so code that reads the
// field has to treat both as standard input.
TEST(PostOptions, DefaultsAndStandardInput) {
  const PostOptions o = parsePostOptions({"-b", "7"});
  ASSERT_EQ(o.action, PostAction::kPost) << o.error;
  EXPECT_EQ(o.board, 7);
  EXPECT_EQ(o.fromName, "Sysop");
  EXPECT_EQ(o.toName, "All");
  EXPECT_EQ(o.subject, "");
  EXPECT_EQ(o.textFile, "");
  EXPECT_EQ(o.controlFile, "VORLAN.CTL");
  EXPECT_EQ(parsePostOptions({"-b", "7", "-"}).textFile, "-");
  EXPECT_EQ(parsePostOptions({"-C", "/etc/fido/V.CTL", "-b", "7"}).controlFile, "/etc/fido/V.CTL");
}

// The good rows include 65535 in every numeric part, the largest value that fits, and a domain
// that comes back in lower case. The refused rows cover missing parts, a number one too large, an
// overlong domain and stray characters at either end.
TEST(PostOptions, NetmailAddressesMustReadAsWritten) {
  struct Case {
    const char* text;
    bool valid;
    uint16_t zone, net, node, point;
    const char* domain;
  };
  // Refused rows hold zeros merely to fill the structure; the loop moves on before it would
  // compare them.
  const Case cases[] = {
      {"2:250/1", true, 2, 250, 1, 0, ""},
      {"2:250/1.7", true, 2, 250, 1, 7, ""},
      {"2:250/1.7@FidoNet", true, 2, 250, 1, 7, "fidonet"},
      {"65535:65535/65535.65535", true, 65535, 65535, 65535, 65535, ""},
      {"2:250.10", false, 0, 0, 0, 0, ""},   // no node: would be 2:0/250.10
      {"2:250-1", false, 0, 0, 0, 0, ""},    // would be 2:0/0
      {"250/1", false, 0, 0, 0, 0, ""},      // no zone
      {"2:250/", false, 0, 0, 0, 0, ""},
      {"2:250/1.", false, 0, 0, 0, 0, ""},
      {"2:/1", false, 0, 0, 0, 0, ""},
      {"2:250/1@", false, 0, 0, 0, 0, ""},
      {"2:250/1@toolongdomain", false, 0, 0, 0, 0, ""},
      {"2:65536/1", false, 0, 0, 0, 0, ""},
      {"2:250/1x", false, 0, 0, 0, 0, ""},
      {"-2:250/1", false, 0, 0, 0, 0, ""},
      {"2:250/1 ", false, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // "-2:250/1" comes after -n and is therefore taken as its value in spite of the dash. The
    // address reader refuses it, which the match on "zone:net/node" below confirms.
    const PostOptions o = parsePostOptions({"-n", c.text});
    if (!c.valid) {
      EXPECT_EQ(o.action, PostAction::kUsageError);
      EXPECT_NE(o.error.find("zone:net/node"), std::string::npos) << o.error;
      continue;
    }
    ASSERT_EQ(o.action, PostAction::kPost) << o.error;
    EXPECT_TRUE(o.netmail);
    EXPECT_EQ(o.netmailTo.zone, c.zone);
    EXPECT_EQ(o.netmailTo.net, c.net);
    EXPECT_EQ(o.netmailTo.node, c.node);
    EXPECT_EQ(o.netmailTo.point, c.point);
    EXPECT_EQ(o.netmailTo.domain, c.domain);
  }
}

// Here error is only a part of the expected message, enough to tell which rule refused the line.
TEST(PostOptions, CommandLinesThatCannotRun) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Two -a options fail like -a with -b, because destinations are counted per option given. Boards
  // 0 and 201 lie just outside the range.
  const std::vector<Case> cases = {
      {{}, "say where the message goes"},
      {{"-s", "Hi"}, "say where the message goes"},
      {{"-a", "A", "-b", "1"}, "give one of"},
      {{"-a", "A", "-a", "B"}, "give one of"},
      {{"-b", "0"}, "board number from 1 to 200"},
      {{"-b", "201"}, "board number from 1 to 200"},
      {{"-b", "x"}, "board number from 1 to 200"},
      {{"-a", ""}, "needs an area tag"},
      {{"-a", "A", "-x"}, "unknown option \"-x\""},
      {{"-a", "A", "--privat"}, "unknown option \"--privat\""},
      {{"-a", "A", "--private=yes"}, "unknown option"},
      {{"-a", "A", "-s"}, "needs a value"},
      {{"-a", "A", "one.txt", "two.txt"}, "more than one text file"},
      {{"-a", "A", "-i", "one.txt", "two.txt"}, "given twice"},
      {{"-a", "A", "--crash"}, "are for netmail"},
      {{"-n", "2:250/1", "-o", "My BBS"}, "--origin is for echomail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const PostOptions o = parsePostOptions(c.args);
    EXPECT_EQ(o.action, PostAction::kUsageError);
    EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
  }
}

TEST(PostOptions, HelpAndVersionWinOverTheRest) {
  EXPECT_EQ(parsePostOptions({"--help"}).action, PostAction::kHelp);
  EXPECT_EQ(parsePostOptions({"-a", "X", "-h"}).action, PostAction::kHelp);
  EXPECT_EQ(parsePostOptions({"--version"}).action, PostAction::kVersion);
  // Between these two the one given first decides, since apply leaves kPost only once.
  EXPECT_EQ(parsePostOptions({"-V", "--help"}).action, PostAction::kVersion);
  // A fault before them is still a fault.
  EXPECT_EQ(parsePostOptions({"-x", "--help"}).action, PostAction::kUsageError);
  EXPECT_NE(postUsage().find("Usage: vlpost"), std::string::npos);
}

}  // namespace
}  // namespace vorlan
