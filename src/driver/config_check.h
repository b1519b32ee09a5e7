// vorlan --check: reads VORLAN.CTL and AREAS.BBS as a run would, changes
// nothing, and lists every problem with its file and line.
#pragma once

#include <string>
#include <vector>

namespace vorlan {

struct ConfigFinding {
  std::string file;
  int line = 0;  // 0 when the problem has no one line
  std::string text;
};

// Reads the configuration into the tables (they must be fresh) and returns
// what is wrong with it; nothing is written anywhere.
std::vector<ConfigFinding> checkConfiguration();

// "VORLAN.CTL:12: text", or "VORLAN.CTL: text" without a line.
std::string findingText(const ConfigFinding& finding);

// The whole check with its console report (after the configuration report
// under -D); the exit code: 0 clean, 1 not.
int runConfigurationCheck();

}  // namespace vorlan
