#include "inbound/directory_sweep.h"

#include "common/log.h"
#include "config/settings.h"
#include "formats/text_fields.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_tree.h"
#include "platform/module_state.h"
#include "platform/path.h"

namespace vorlan {

DirectorySweepState directorySweep;

void resetDirectorySweep() { directorySweep = DirectorySweepState(); }

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "directory sweep", resetDirectorySweep);
}  // namespace

bool isPassedOver(const std::string& path) {
  return directorySweep.passedOver.count(upperCased(path)) != 0;
}

void passOver(const std::string& path) { directorySweep.passedOver.insert(upperCased(path)); }

void forgetPassedOver(const std::string& path) { directorySweep.passedOver.erase(upperCased(path)); }

void splitSweep(const std::string& directory, const std::string& pattern, std::string& searchDirectory,
                std::string& namePattern) {
  std::string part;
  platform::splitPath(pattern, part, namePattern);
  searchDirectory = directory + part;
}

std::string firstFileToToss(const std::string& directory, const std::string& namePattern,
                            std::set<std::string>& tried) {
  for (const std::string& name : platform::findNormalFiles(directory + namePattern)) {
    const std::string key = upperCased(name);
    if (tried.count(key) != 0 || isPassedOver(directory + name)) continue;
    tried.insert(key);
    return name;
  }
  return "";
}

namespace {

// The next candidate for the last character of a stepped name, or 0 when
// there is none. Only digits and letters are stepped: anything else could
// step into a path separator or a device name, so it starts over at "0".
char nextNameCharacter(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c == 'Z') return 0;
  if (c == '9') return 'A';
  if ((c >= '0' && c < '9') || (c >= 'A' && c < 'Z')) return static_cast<char>(c + 1);
  return '0';
}

}  // namespace

void logMoveFailure(const std::string& name, int error) {
  std::string why = platform::dosErrorMeaning(error);
  // A rename refuses a name that is taken as it refuses a missing right.
  if (error == platform::kAccessDenied) why += ", or every stepped name is taken";
  if (error == platform::kNotSameDevice) why += " (HOLDPATH must be on the same file system)";
  logAt(kLogRun, name + ": moving it to " + settings.HOLDPATH + " failed: " + why);
}

int renameFile(const std::string& from, const std::string& to) {
  return platform::renameFile(from, to);
}

bool moveFile(const std::string& from, const std::string& to, int* error) {
  std::string target = to;
  for (;;) {
    const int code = renameFile(from, target);
    if (error != nullptr) *error = code;
    if (code == 0) return true;
    // No other name helps when the file or the directory is missing.
    if (code == platform::kFileNotFound || code == platform::kPathNotFound) return false;
    if (target.empty()) return false;
    const char next = nextNameCharacter(target.back());
    if (next == 0) return false;
    target.back() = next;
  }
}

std::string firstFileToToss(const std::string& directory, const std::string& pattern) {
  std::string part, namePattern;
  platform::splitPath(pattern, part, namePattern);
  for (const std::string& name : platform::findNormalFiles(directory + pattern)) {
    if (!isPassedOver(directory + part + name)) return part + name;
  }
  return "";
}

void sweepFiles(const std::string& directoryIn, const std::string& patternIn,
                void (*toss)(const std::string& directory, const std::string& name)) {
  std::string directory, pattern;
  splitSweep(directoryIn, patternIn, directory, pattern);
  std::set<std::string> tried;
  // Names come from the listing as they stand on disk, so whether one is
  // still there is asked of exactly that name: asking case-insensitively
  // after a toss removed it would read the whole directory again.
  const platform::ResolvedPath where = platform::resolvePath(directory.empty() ? "." : directory);
  const std::string host = where.path.empty() || where.path.back() == '/' ? where.path : where.path + "/";
  const auto stillThere = [&](const std::string& found) { return platform::hostEntryExists(host + found); };
  // The directory is listed once per round, not once per file: a round
  // tosses every name it found, and the next one finds what the tossing
  // brought (a file named again, a packet set aside that came back). The
  // sweep ends with a round that finds nothing new.
  for (bool tossed = true; tossed;) {
    tossed = false;
    for (const std::string& found : platform::findNormalFiles(directory + pattern)) {
      const std::string key = upperCased(found);
      if (tried.count(key) != 0 || isPassedOver(directory + found)) continue;
      tried.insert(key);
      // Gone since the listing: an earlier toss of this round took it.
      if (!stillThere(found)) continue;
      tossed = true;
      toss(directory, found);
      // Whatever happened, this name is not tossed twice in one sweep. A file
      // that stays was kept on purpose (a stored message not re-tossed) or
      // logged by what refused it; either way the search goes on.
      if (stillThere(found)) passOver(directory + found);
    }
  }
}

}  // namespace vorlan
