// The pieces of vlshow's output: JSON escaping, terminal-safe texts and the
// command line.
#include <gtest/gtest.h>

#include "show/json_writer.h"
#include "show/message_text.h"
#include "show/show_options.h"

namespace vorlan::show {
namespace {

TEST(JsonQuoted, EscapesEveryByteThatJsonCannotCarryAsItIs) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"\x01MSGID: 1\r\n\t", "\"\\u0001MSGID: 1\\r\\n\\t\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\x7f\x80\x8e\xff", "\"\\u007f\\u0080\\u008e\\u00ff\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonQuoted(c.in), c.out) << c.in;
}

TEST(JsonWriter, NestsObjectsAndArraysWithCommasInPlace) {
  JsonWriter j;
  j.beginObject();
  j.field("a", int64_t{1});
  j.key("list");
  j.beginArray();
  j.string("x");
  // An empty object or array must close on the same line, as {} or [], while a filled one puts
  // each element on a line of its own, two spaces deeper per level.
  j.beginObject();
  j.endObject();
  j.endArray();
  // Checks that the comma state of the outer object survives the nested array: this field needs a
  // comma before it although the last call closed a container.
  j.field("ok", true);
  j.key("empty");
  j.beginArray();
  j.endArray();
  j.endObject();
  EXPECT_EQ(j.text(),
            "{\n  \"a\": 1,\n  \"list\": [\n    \"x\",\n    {}\n  ],\n  \"ok\": true,\n"
            "  \"empty\": []\n}");
}

// The caret letter is the byte with bit 0x40 flipped: 0x01 gives A (0x41), 0x1b gives [ (0x5b),
// 0x00 gives @ and 0x7f gives ? (0x3f).
TEST(DisplayBytes, ShowsControlBytesInCaretForm) {
  EXPECT_EQ(displayBytes("\x01PATH: 1/2"), "^APATH: 1/2");
  EXPECT_EQ(displayBytes("\x1b[2J"), "^[[2J");
  EXPECT_EQ(displayBytes(std::string("a\0\x7f", 3)), "a^@^?");
  // 0x8d turns into a space while 0x8e passes unchanged. The literal is split because the hex
  // escape would otherwise take the "c" of "cr" as another digit.
  EXPECT_EQ(displayBytes("soft\x8d" "cr \x8e"), "soft cr \x8e");
}

// CR ends a line rather than separating two, so a final CR adds no empty line, yet text after the
// last CR still counts as one. An LF that follows no CR is no line end and shows as ^J. The length
// 11 keeps the bytes behind the NUL in the input, to prove that they are dropped.
TEST(DisplayLines, SplitsAtCrDropsLfAfterItAndStopsAtNul) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},
      {"\rx\r\r", {"", "x", ""}},
      {std::string("a\rb\0hidden\r", 11), {"a", "b"}},
      {"lone\nlf\r", {"lone^Jlf"}},
  };
  for (const auto& c : cases) EXPECT_EQ(displayLines(c.text), c.lines) << c.text;
}

// Boards run from 1 to 200, with 0 and 201 refused, so a board of 0 in the result means that none
// was chosen. After "--" a name may begin with dashes. Switches belong to commands: --text is
// accepted with base but refused with packet.
TEST(ShowOptions, CommandsFilesAndSwitches) {
  const struct {
    std::vector<std::string> args;
    ShowCommand command;
    size_t files;
    bool json, text;
    int board;
    bool refused;
  } cases[] = {
      {{"packet", "A.PKT", "B.PKT", "--json"}, ShowCommand::kPacket, 2, true, false, 0, false},
      {{"msg", "1.MSG"}, ShowCommand::kMessage, 1, false, false, 0, false},
      {{"base"}, ShowCommand::kBase, 0, false, false, 0, false},
      {{"base", "BASE", "--board", "7", "--text"}, ShowCommand::kBase, 1, false, true, 7, false},
      {{"base", "--board=200"}, ShowCommand::kBase, 0, false, false, 200, false},
      {{"dupes", "--json"}, ShowCommand::kDupes, 0, true, false, 0, false},
      {{"packet", "--", "--odd-name"}, ShowCommand::kPacket, 1, false, false, 0, false},
      {{"--help"}, ShowCommand::kHelp, 0, false, false, 0, false},
      {{}, ShowCommand::kNone, 0, false, false, 0, true},
      {{"frobnicate"}, ShowCommand::kNone, 0, false, false, 0, true},
      {{"packet"}, ShowCommand::kPacket, 0, false, false, 0, true},
      {{"base", "--board", "0"}, ShowCommand::kBase, 0, false, false, 0, true},
      {{"base", "--board", "201"}, ShowCommand::kBase, 0, false, false, 0, true},
      {{"base", "--board"}, ShowCommand::kBase, 0, false, false, 0, true},
      {{"base", "A", "B"}, ShowCommand::kBase, 2, false, false, 0, true},
      {{"packet", "--text", "A.PKT"}, ShowCommand::kPacket, 0, false, false, 0, true},
      {{"dupes", "--verbose"}, ShowCommand::kDupes, 0, false, false, 0, true},
  };
  for (const auto& c : cases) {
    std::string label;
    // The rows share the same checks, so the joined arguments tell which command line failed.
    for (const auto& a : c.args) label += a + " ";
    const ShowOptions o = parseShowOptions(c.args);
    EXPECT_EQ(!o.error.empty(), c.refused) << label << o.error;
    // A refused row is tested for its error alone; its other columns are never compared, and
    // callers should not rely on those fields either.
    if (c.refused) continue;
    EXPECT_EQ(o.command, c.command) << label;
    EXPECT_EQ(o.files.size(), c.files) << label;
    EXPECT_EQ(o.json, c.json) << label;
    EXPECT_EQ(o.withText, c.text) << label;
    EXPECT_EQ(o.board, c.board) << label;
  }
}

}  // namespace
}  // namespace vorlan::show
