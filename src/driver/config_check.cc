/*
 * Lists what is wrong with the configuration, each finding with its file and, where known, its
 * line. checkConfiguration lets readConfiguration fill the tables while a ConfigChecker watches:
 * lineRead notes where keywords, areas and nodes stand and turns on a console capture, and
 * lineDone makes a finding of what was printed. Only when reading succeeds does checkTables look
 * at the finished tables, the directories and the external programs, using the noted places to
 * name a line. runConfigurationCheck prints the findings and turns them into the exit code.
 */
#include "driver/config_check.h"

#include <map>
#include <set>

#include "common/external_programs.h"
#include "config/address_parser.h"
#include "config/config_report.h"
#include "config/control_file.h"
#include "config/directory_check.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text_file.h"
#include "inbound/archive_kind.h"
#include "platform/console.h"

namespace vorlan {
namespace {

struct Place {
  std::string file;
  int line = 0;
};

// Relies on the reader calling lineRead before it handles a line and lineDone after it: here_ and
// warnings_ carry the line's place and its console text from the one call to the other.
class ConfigChecker : public ConfigReadObserver {
 public:
  std::vector<ConfigFinding> findings;
  std::map<std::string, Place> keywordPlace;  // the last line of each keyword
  std::map<std::string, Place> areaPlace;     // the first line of each area tag
  std::map<std::string, Place> nodePlace;     // the first line naming each node
  struct PackLine {
    Place place;
    std::string command;
  };
  std::vector<PackLine> packLines;

  void lineRead(const std::string& file, int number, const std::string& line,
                bool areasFile) override {
    here_ = Place{file, number};
    // What this look at the line prints (a point's AKA lookup may warn) is
    // dropped: the reader prints it again, and that is kept.
    platform::consoleCaptureInto(&warnings_);
    std::string text = line;
    normalizeConfigLine(text);
    if (areasFile) {
      removeLeadingBlanks(text);
      if (!text.empty() && text[0] != ';') areaLine(text);
    } else {
      controlLine(text);
    }
    // The capture stays on: what is printed from here until lineDone belongs to this line.
    warnings_.clear();
  }

  void lineDone() override {
    platform::consoleCaptureInto(nullptr);
    // What the line drew on the console is one finding: some warnings take
    // two console lines, which are joined with a blank.
    std::string finding;
    size_t start = 0;
    while (start < warnings_.size()) {
      size_t end = warnings_.find("\r\n", start);
      if (end == std::string::npos) end = warnings_.size();
      std::string w = warnings_.substr(start, end - start);
      // For a line of nothing but bells and blanks the first erase gets npos and empties it; in
      // the second, npos + 1 wraps to 0, which is valid on an empty string. Such a line adds
      // nothing to the finding.
      w.erase(0, w.find_first_not_of("\a "));
      w.erase(w.find_last_not_of(' ') + 1);
      if (!w.empty()) finding += (finding.empty() ? "" : " ") + w;
      start = end + 2;
    }
    if (!finding.empty()) add(here_, finding);
  }

  void problem(const std::string& file, int number, const std::string& text) override {
    add(Place{file, number}, text);
  }

  void add(const Place& place, const std::string& text) {
    findings.push_back(ConfigFinding{place.file, place.line, text});
  }

 private:
  void checkAddress(const std::string& word, bool netFromBefore, const NetAddress& previous) {
    if (addressReadsAsWritten(word, netFromBefore)) return;
    add(here_, "address " + word + " does not read as written: it is taken as " +
                   fullAddress(parseAddress(word, previous)));
  }

  void controlLine(std::string text) {
    const std::string keyword = nextWord(text);
    if (keyword.empty() || keyword[0] == ';' || keyword[0] == '-' || keyword[0] == '*') return;
    keywordPlace[keyword] = here_;
    if (keyword == "AREA") {
      areaLine(text);
      return;
    }
    // DOMAIN has one more word ahead of its address; it is skipped here.
    if (keyword == "DOMAIN") nextWord(text);
    const bool nodeLine =
        keyword == "ATTR" || keyword == "PACK" || keyword == "CRASH" || keyword == "HOLD";
    if (!nodeLine && keyword != "AKA" && keyword != "DOMAIN") return;
    const std::string word = nextWord(text);
    checkAddress(word, false, parseDefault());
    // The key is the address as parsed, not as written, because checkTables looks the node up by
    // the fullAddress of its table record.
    if (nodeLine) nodePlace.emplace(fullAddress(parseAddress(word, parseDefault())), here_);
    if (keyword == "PACK") {
      removeLeadingBlanks(text);
      // The command is only noted here; whether its program exists is asked in checkTables, after
      // the whole configuration has been read.
      packLines.push_back(PackLine{here_, text});
    }
  }

  void areaLine(std::string text) {
    nextWord(text);  // the board
    // The tag is cut before it becomes the key, so two longer tags that agree in their first
    // kTagLength characters share one entry, and the place of the first is kept.
    std::string tag = nextWord(text).substr(0, kTagLength);
    areaPlace.emplace(tag, here_);
    NetAddress previous = parseDefault();
    bool first = true;
    for (std::string word = nextWord(text); !word.empty(); word = nextWord(text)) {
      checkAddress(word, !first, previous);
      // Each address is parsed against the one before it, so the order of the words matters, and
      // an address that was just reported still serves as the base for the next.
      previous = parseAddress(word, previous);
      pointNetToPoint(previous);
      first = false;
    }
  }

  Place here_;
  std::string warnings_;
};

Place placeOf(const ConfigChecker& c, const std::string& keyword) {
  auto it = c.keywordPlace.find(keyword);
  return it != c.keywordPlace.end() ? it->second : Place{controlFileName(), 0};
}

void checkProgram(ConfigChecker& c, const Place& place, const std::string& what,
                  const std::string& command) {
  if (!findProgram(command).empty()) return;
  // The lookup gets the whole command, but the message names only its first word: "ARC x" is
  // reported as "ARC". Without a blank, find gives npos and the whole command is the name.
  const std::string program = command.substr(0, command.find(' '));
  c.add(place, what + " " + program + " is not found on PATH");
}

void checkTables(ConfigChecker& c) {
  // Relies on the areas pointing at the very records that tables.nodes owns: the lookup below
  // compares pointers, not addresses.
  std::set<const NodeRecord*> inSomeArea;
  for (const auto& area : tables.areas) {
    for (const NodeRecord* node : area->nodes) inSomeArea.insert(node);
    if (area->nodes.empty()) {
      auto it = c.areaPlace.find(area->tag);
      c.add(it != c.areaPlace.end() ? it->second : Place{settings.areasFileName, 0},
            "area " + area->tag + " has no nodes");
    }
  }
  bool someNodeUsesDefaultArc = false;
  for (const auto& node : tables.nodes) {
    // This stands before the continue below, so that nodes which are in an area count too.
    if (node->packCommand == nullptr) someNodeUsesDefaultArc = true;
    if (inSomeArea.count(node.get()) != 0) continue;
    const std::string address = fullAddress(node->address);
    auto it = c.nodePlace.find(address);
    c.add(it != c.nodePlace.end() ? it->second : Place{controlFileName(), 0},
          "node " + address + " is in no area");
  }

  // The same check as a run's at its start, which names the setting written.
  for (const DirectoryProblem& d : checkConfiguredDirectories()) c.add(placeOf(c, d.keyword), d.text);

  checkProgram(c, placeOf(c, "UNARCCOMMAND"), "the unpacker of ARC bundles (UNARCCOMMAND)",
               settings.UNARCCOMMAND);
  const struct {
    ArchiveKind kind;
    const char* what;
  } unpackers[] = {{ArchiveKind::kLha, "the unpacker of LHA bundles"},
                   {ArchiveKind::kZip, "the unpacker of ZIP bundles"},
                   {ArchiveKind::kArj, "the unpacker of ARJ bundles"}};
  for (const auto& u : unpackers) checkProgram(c, Place{controlFileName(), 0}, u.what, unpackCommand(u.kind));
  if (someNodeUsesDefaultArc) {
    checkProgram(c, placeOf(c, "DEFAULTARC"), "the packer DEFAULTARC", settings.DEFAULTARC);
  }
  for (const auto& p : c.packLines) checkProgram(c, p.place, "the packer", p.command);
}

}  // namespace

std::vector<ConfigFinding> checkConfiguration() {
  ConfigChecker checker;
  const bool read = readConfiguration(&checker);
  // The capture points into the local checker, so it has to be off before checker goes out of
  // scope, even if the reading ended without a last lineDone.
  platform::consoleCaptureInto(nullptr);
  if (read) checkTables(checker);
  return checker.findings;
}

std::string findingText(const ConfigFinding& f) {
  std::string text = f.file;
  if (f.line > 0) text += ":" + std::to_string(f.line);
  return text + ": " + f.text;
}

int runConfigurationCheck() {
  const std::vector<ConfigFinding> findings = checkConfiguration();
  // With -D the configuration as it was understood comes first.
  if (options.debugMode) writeConfigurationReport();
  for (const ConfigFinding& f : findings) {
    platform::consoleWrite(findingText(f));
    platform::consoleLineEnd();
  }
  const std::string files = controlFileName() + " and " + settings.areasFileName;
  if (findings.empty()) {
    platform::consoleWrite("No problems found in " + files);
  } else {
    platform::consoleWrite(std::to_string(findings.size()) +
                           (findings.size() == 1 ? " problem" : " problems") + " found in " +
                           files);
  }
  platform::consoleLineEnd();
  return findings.empty() ? 0 : 1;
}

}  // namespace vorlan
