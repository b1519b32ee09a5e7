// The directory settings as the run will use them: each must exist and take
// new files. Read-only: nothing is created.
#pragma once

#include <string>
#include <vector>

namespace vorlan {

struct DirectoryProblem {
  const char* keyword;    // the setting, as its control-file keyword
  std::string directory;  // its value; empty is the working directory
  int dosError = 0;       // 3 missing (or no directory), 5 not writable
};

// Every directory setting that is missing or not writable, in keyword order.
// Run it after the configuration has been read.
std::vector<DirectoryProblem> checkConfiguredDirectories();

// "MAILPATH MAIL/ does not exist" and the like, in the sysop's words.
std::string describeDirectoryProblem(const DirectoryProblem& problem);

}  // namespace vorlan
