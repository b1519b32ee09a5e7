// The directories the configuration names, checked before a run reads or
// changes anything: a missing or read-only one would otherwise stop the run
// half-way, after mail was stored, or be skipped without a word.
#pragma once

#include <string>
#include <vector>

namespace vorlan {

struct DirectoryProblem {
  std::string keyword;    // the setting, as the sysop wrote it: "TEMPPATH"
  std::string directory;  // the directory it names, as configured
  std::string text;       // "TEMPPATH directory TEMP/ does not exist"
};

// Every directory setting in order (DUPPATH, MAILPATH, FILESPATH,
// ARCHIVEPATH, TEMPPATH, HOLDPATH, QUICKBBSPATH), each directory reported
// once. A setting is a prefix, so its directory is the part up to the last
// separator; empty is the working directory. ARCHIVEPATH may be missing (the
// run makes it, as it makes every zone's outbound directory), but must be
// writable when it is there. Then each OUTBOUND directory, which must exist.
std::vector<DirectoryProblem> checkConfiguredDirectories();

}  // namespace vorlan
