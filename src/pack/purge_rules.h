// Purge rules per board: at most KEEP messages, none older than DAYS days.
// They live in VLPACK.CTL beside VORLAN.CTL, one line per board or area tag:
//
//   ; board or area   limits
//   DEFAULT           KEEP 500 DAYS 60
//   FIDO.TECH         KEEP 1000
//   7                 DAYS 0
//
// A board's line replaces the DEFAULT line's limits it names and takes the
// others from it; 0 lifts a limit. Without a file, or a limit named nowhere,
// nothing is purged for it: only deleted messages go.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "msgbase/hudson_records.h"

namespace vorlan::pack {

struct PurgeLimits {
  std::optional<uint32_t> keep;  // 0 = no limit
  std::optional<uint32_t> days;
};

struct PurgeRule {
  uint32_t keep = 0;  // 0 = no limit
  uint32_t days = 0;
  bool purges() const { return keep != 0 || days != 0; }
};

struct PurgeRules {
  PurgeLimits fallback;
  std::array<PurgeLimits, kBoardCount> boards;  // index board - 1
  PurgeRule forBoard(int board) const;
  // Puts these limits over a board's (or every board's, board 0) for one run.
  void override(int board, const PurgeLimits& limits);
};

// The board of an area tag, or 0 when the areas file has none.
using BoardOfArea = std::function<int(const std::string& tag)>;

// A limit or board number: decimal digits only, at most six.
bool parseLimit(const std::string& word, uint32_t* out);

// One line of the file, as read (upper-cased here). False with *error set for
// a line that says something the packer cannot be sure of.
bool applyRulesLine(std::string line, PurgeRules& rules, const BoardOfArea& boardOf,
                    std::string* error);

// Reads the whole file; a missing file is no rules. 0, a DOS error, or -1 with
// *error naming the first bad line.
int readPurgeRules(const std::string& name, PurgeRules& rules, const BoardOfArea& boardOf,
                   std::string* error);

}  // namespace vorlan::pack
