/*
 * Walks, tallies and removes directory trees, and makes, renames or checks single host paths.
 * Listing and tallying share one walk that hands each non-directory to a callback, so both see the
 * same kinds of entry. Removal also drops the listings that path lookup has cached.
 */
#include "platform/file_tree.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/dos_error.h"
#include "platform/path.h"

namespace vorlan::platform {
namespace fs = std::filesystem;

namespace {

template <typename Visit>
void walk(const std::string& hostDirectory, Visit visit) {
  std::error_code ec;
  fs::recursive_directory_iterator it(hostDirectory, fs::directory_options::none, ec), end;
  // An iteration error ends the walk quietly, leaving callers with what was visited so far; an
  // entry whose own status fails is only skipped.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code statError;
    const fs::file_status status = it->symlink_status(statError);
    if (statError || fs::is_directory(status)) continue;
    const bool regular = fs::is_regular_file(status);
    std::error_code sizeError;
    const int64_t size = regular ? static_cast<int64_t>(it->file_size(sizeError)) : 0;
    // A failed file_size returns -1 after the cast, so it is passed on as 0 and cannot lower a
    // byte total.
    visit(it->path(), regular, sizeError ? 0 : size);
  }
}

}  // namespace

std::vector<TreeFile> filesBelow(const std::string& hostDirectory) {
  std::vector<TreeFile> files;
  walk(hostDirectory, [&](const fs::path& p, bool regular, int64_t size) {
    files.push_back(TreeFile{p.string(), p.filename().string(), size, regular});
  });
  return files;
}

TreeTally tallyBelow(const std::string& hostDirectory) {
  TreeTally tally;
  walk(hostDirectory, [&](const fs::path&, bool, int64_t size) {
    ++tally.files;
    tally.bytes += size;
  });
  return tally;
}

bool removeTree(const std::string& hostDirectory) {
  std::error_code ec;
  fs::remove_all(hostDirectory, ec);
  // Cached listings could still name entries that are now gone.
  forgetDirectoryListings();
  return !fs::exists(fs::symlink_status(hostDirectory, ec));
}

std::vector<std::string> directoriesNamed(const std::string& hostDirectory, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(hostDirectory, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code statError;
    const std::string name = it->path().filename().string();
    // A name shorter than the prefix compares unequal, an empty prefix matches every name, and a
    // link to a directory is left out.
    if (name.compare(0, prefix.size(), prefix) == 0 && fs::is_directory(it->symlink_status(statError))) {
      names.push_back(name);
    }
  }
  return names;
}

int makeHostDirectory(const std::string& hostPath) {
  if (::mkdir(hostPath.c_str(), 0700) == 0) return kOk;
  return errno == EEXIST ? kAccessDenied : dosErrorFromErrno(errno);
}

int renameHost(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step, so nothing can appear at `to` in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return kOk;
  return errno == EEXIST ? kAccessDenied : dosErrorFromErrno(errno);
}

bool hostEntryExists(const std::string& hostPath) {
  struct stat st;
  return ::lstat(hostPath.c_str(), &st) == 0;
}

std::string currentHostDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

}  // namespace vorlan::platform
