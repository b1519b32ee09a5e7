// Whole directory trees by host path: what a child program left in a scratch
// directory, and removing it again. Links are never followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::platform {

struct TreeFile {
  std::string hostPath;
  std::string name;  // the last component
  int64_t size = 0;
  bool regular = false;  // a regular file, not a link, device or pipe
};

// Everything below `hostDirectory` that is not a directory, at any depth.
std::vector<TreeFile> filesBelow(const std::string& hostDirectory);

struct TreeTally {
  uint64_t files = 0;  // entries that are not directories
  int64_t bytes = 0;   // of the regular files among them
};
TreeTally tallyBelow(const std::string& hostDirectory);

// Removes the directory and all it holds; true when it is gone.
bool removeTree(const std::string& hostDirectory);

// The names of the directories in `hostDirectory` that begin with `prefix`.
std::vector<std::string> directoriesNamed(const std::string& hostDirectory, const std::string& prefix);

// Makes a directory (host path); a DOS error, 0 when made.
int makeHostDirectory(const std::string& hostPath);

// Renames a host path, never replacing what is there; a DOS error, 0 when done.
int renameHost(const std::string& from, const std::string& to);

// True when something is at exactly this host path: no case-insensitive
// lookup, so no directory read when it is not there.
bool hostEntryExists(const std::string& hostPath);

// The absolute host path of the current directory.
std::string currentHostDirectory();

}  // namespace vorlan::platform
