/*
 * Reads purge limits from text and answers which ones apply to a board. A line is split into
 * words, checked as a whole and only then merged into the DEFAULT limits or those of one board.
 * forBoard() joins the two when asked, so the order of DEFAULT and board lines does not matter. An
 * unset limit is not the same as 0: unset falls back to DEFAULT, while 0 lifts the limit.
 */
#include "pack/purge_rules.h"

#include <cctype>
#include <vector>

#include "config/text_file.h"
#include "platform/dos_error.h"

namespace vorlan::pack {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  for (char c : line) {
    if (c == ';') break;
    if (c == ' ' || c == '\t') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

bool boardNumber(const std::string& word, int* board) {
  uint32_t v = 0;
  if (!parseLimit(word, &v)) return false;
  *board = static_cast<int>(v);
  return true;
}

// Limits unset in from leave into as it was, so a second line for the same board adds to the first
// and replaces only what it names again.
void merge(PurgeLimits& into, const PurgeLimits& from) {
  if (from.keep) into.keep = from.keep;
  if (from.days) into.days = from.days;
}

}  // namespace

// Decimal digits only: a limit that deletes mail is never guessed.
bool parseLimit(const std::string& word, uint32_t* out) {
  // Six digits end at 999999, so v cannot overflow and a day limit fits the int32_t that planPurge
  // compares with.
  if (word.empty() || word.size() > 6) return false;
  uint32_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  *out = v;
  return true;
}

PurgeRule PurgeRules::forBoard(int board) const {
  PurgeLimits l = fallback;
  if (board >= 1 && board <= kBoardCount) merge(l, boards[static_cast<size_t>(board - 1)]);
  return PurgeRule{l.keep.value_or(0), l.days.value_or(0)};
}

void PurgeRules::override(int board, const PurgeLimits& limits) {
  if (board == 0) {
    merge(fallback, limits);
    // The boards are changed too, because a limit of their own would otherwise hide the new
    // fallback.
    for (PurgeLimits& b : boards) merge(b, limits);
  } else if (board >= 1 && board <= kBoardCount) {
    merge(boards[static_cast<size_t>(board - 1)], limits);
  }
}

bool applyRulesLine(std::string line, PurgeRules& rules, const BoardOfArea& boardOf,
                    std::string* error) {
  const std::vector<std::string> w = words(line);
  if (w.empty()) return true;
  PurgeLimits limits;
  // Word 0 is the board or tag, and name and number follow in pairs. A limit named twice on one
  // line takes the later number.
  for (size_t i = 1; i < w.size(); i += 2) {
    std::optional<uint32_t>* field = w[i] == "KEEP" ? &limits.keep : w[i] == "DAYS" ? &limits.days : nullptr;
    if (field == nullptr) {
      *error = "unknown word \"" + w[i] + "\" (KEEP n or DAYS n)";
      return false;
    }
    uint32_t v = 0;
    if (i + 1 >= w.size() || !parseLimit(w[i + 1], &v)) {
      *error = w[i] + " needs a number of " + (w[i] == "KEEP" ? "messages" : "days");
      return false;
    }
    *field = v;
  }
  if (!limits.keep && !limits.days) {
    *error = "\"" + w[0] + "\" names no limit (KEEP n or DAYS n)";
    return false;
  }
  int board = 0;
  if (w[0] == "DEFAULT") {
    merge(rules.fallback, limits);
    return true;
  }
  // Digits are tried first, so a tag of one to six digits is read as a board number and not looked
  // up.
  if (!boardNumber(w[0], &board)) board = boardOf ? boardOf(w[0]) : 0;
  if (board < 1 || board > kBoardCount) {
    *error = "\"" + w[0] + "\" is neither a board from 1 to 200 nor an area with a board";
    return false;
  }
  merge(rules.boards[static_cast<size_t>(board - 1)], limits);
  return true;
}

int readPurgeRules(const std::string& name, PurgeRules& rules, const BoardOfArea& boardOf,
                   std::string* error) {
  TextFile file;
  const int e = file.open(name);
  if (e == platform::kFileNotFound) return platform::kOk;
  if (e != 0) return e;
  std::string line;
  int number = 0;
  while (file.nextLine(line)) {
    ++number;
    std::string why;
    // Lines before a bad one are already merged, so after -1 the caller has to give up the rules,
    // as runPack does by refusing the run.
    if (!applyRulesLine(line, rules, boardOf, &why)) {
      *error = name + " line " + std::to_string(number) + ": " + why;
      file.close();
      return -1;
    }
  }
  if (file.error() != 0) return file.error();
  return file.close();
}

}  // namespace vorlan::pack
