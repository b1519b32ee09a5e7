/*
 * Turns the arguments into a ShowOptions: the first word picks the command, the rest are options
 * and files in any order. A refused argument ends the parsing at once with `error` set, and the
 * checks that need the whole line run after the loop. A caller has to look at `error` first, since
 * the other members may be only partly filled in.
 */
#include "show/show_options.h"

#include "formats/net_address.h"

namespace vorlan::show {
namespace {

ShowCommand commandNamed(const std::string& word) {
  if (word == "packet") return ShowCommand::kPacket;
  if (word == "msg") return ShowCommand::kMessage;
  if (word == "base") return ShowCommand::kBase;
  if (word == "dupes") return ShowCommand::kDupes;
  if (word == "help" || word == "--help" || word == "-h" || word == "-?") return ShowCommand::kHelp;
  if (word == "--version") return ShowCommand::kVersion;
  return ShowCommand::kNone;
}

}  // namespace

ShowOptions parseShowOptions(const std::vector<std::string>& args) {
  ShowOptions o;
  if (args.empty()) {
    o.error = "no command given";
    return o;
  }
  o.command = commandNamed(args[0]);
  if (o.command == ShowCommand::kNone) {
    o.error = "unknown command \"" + args[0] + "\"";
    return o;
  }
  bool onlyFiles = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument and a lone "-" count as file names, and after "--" everything does, so a
    // file whose name starts with a dash can be given.
    if (onlyFiles || a.empty() || a[0] != '-' || a == "-") {
      o.files.push_back(a);
    } else if (a == "--") {
      onlyFiles = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--text" && o.command == ShowCommand::kBase) {
      // The command is part of the condition, so "packet --text" falls through to the
      // unknown-option error.
      o.withText = true;
    } else if ((a == "--board" || a.rfind("--board=", 0) == 0) && o.command == ShowCommand::kBase) {
      std::string value;
      if (a == "--board") {
        if (i + 1 >= args.size()) {
          o.error = "--board needs a board number";
          return o;
        }
        // Steps over the value, so that the loop does not take it for a file name.
        value = args[++i];
      } else {
        // 8 is the length of "--board=". With nothing after it the value is empty.
        value = a.substr(8);
      }
      bool valid = false;
      const int32_t n = parseNumber(value, &valid);
      if (!valid || n < 1 || n > 200) {
        o.error = "--board takes a board number from 1 to 200, not \"" + value + "\"";
        return o;
      }
      o.board = n;
    } else if (a == "--help" || a == "-h") {
      // Replaces the command, so "packet --help" does not ask for a file below.
      o.command = ShowCommand::kHelp;
    } else {
      o.error = "unknown option \"" + a + "\"";
      return o;
    }
  }
  const bool needsFile = o.command == ShowCommand::kPacket || o.command == ShowCommand::kMessage;
  if (needsFile && o.files.empty()) o.error = "no file given";
  const bool atMostOne = o.command == ShowCommand::kBase || o.command == ShowCommand::kDupes;
  if (atMostOne && o.files.size() > 1) o.error = "only one directory or file, please";
  return o;
}

const std::vector<std::string>& showUsageLines() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::string> lines = {
      "Usage:  vlshow packet FILE...            packet headers and messages",
      "        vlshow msg FILE...               stored messages (*.MSG)",
      "        vlshow base [DIR] [--board N] [--text]",
      "                                         the Hudson message base in DIR",
      "        vlshow dupes [FILE]              the duplicate database (VORLAN.DUP)",
      "",
      "  --json   one JSON document instead of the report, for scripts",
      "  --help   this text; --version  the program version",
      "",
      "Exit code: 0 all sound, 1 damage or inconsistencies reported,",
      "           2 a file could not be read, or a wrong command line.",
  };
  return lines;
}

}  // namespace vorlan::show
