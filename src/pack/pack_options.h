// The command line of vlpack.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pack/purge_rules.h"

namespace vorlan::pack {

struct PackOptions {
  bool help = false;
  bool version = false;
  bool dryRun = false;
  bool repair = false;
  bool keepNumbers = false;
  bool noPurge = false;
  std::optional<std::string> controlFile;  // -C: instead of VORLAN.CTL
  std::optional<std::string> rulesFile;    // -R: instead of VLPACK.CTL
  std::optional<std::string> baseDir;      // --base: instead of QUICKBBSPATH
  PurgeLimits limits;                      // --keep, --days: for this run
  std::vector<std::string> boards;         // --board: the run's limits for these only
  std::string error;                       // a usage error, empty when none
};

PackOptions parsePackOptions(const std::vector<std::string>& args);
std::vector<std::string> packUsageLines();

}  // namespace vorlan::pack
