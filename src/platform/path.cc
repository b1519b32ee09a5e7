#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "platform/dos_error.h"
#include "platform/module_state.h"

namespace vorlan::platform {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Resolved directories below absolute prefixes, keyed by the resolved parent
// and the component as given. Directories do not move during a run, and
// resolving "/SRV/FIDO/MAIL/" for every file opened there would cost a
// directory read per component. Relative names are not cached: they depend on
// the current directory, which a test process changes.
std::unordered_map<std::string, std::string>& directoryCache() {
  static std::unordered_map<std::string, std::string> cache;
  return cache;
}

// What a directory held when it was last read, for names not found under
// their exact spelling. Creating a numbered message file in a directory of
// thousands would otherwise read the whole directory each time, making a run
// quadratic in the files it writes. The listing is trusted only while the
// directory's identity and change time are those it was read under; a
// directory changed within the last moments (time stamps are coarse) is read
// again at a lookup once the listing is itself that old, so that a directory
// this run keeps writing to is read a few times a second, not at every name.
// Files this program creates are added as they are made, so its own writing
// never costs a re-read.
struct DirectoryListing {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec changed = {};
  bool trusted = false;
  long long readAt = 0;  // monotonic nanoseconds
  std::unordered_map<std::string, std::string> byLowerName;  // lower-cased -> first in byte order
};

std::unordered_map<std::string, DirectoryListing>& listingCache() {
  static std::unordered_map<std::string, DirectoryListing> cache;
  return cache;
}

constexpr long kSettleNanoseconds = 100L * 1000 * 1000;

std::string lowerName(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = lowerAscii(c);
  return s;
}

bool sameChangeTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when a change at `changed` is far enough in the past that a later
// change would show a different time.
long long monotonicNow() {
  struct timespec now;
  if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool settled(const struct timespec& changed) {
  struct timespec now;
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const long long age = (static_cast<long long>(now.tv_sec) - changed.tv_sec) * 1000000000LL +
                        (now.tv_nsec - changed.tv_nsec);
  return age > kSettleNanoseconds;
}

bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

bool isDirectory(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// Finds `component` in directory `dir` (host path, "" = current directory).
// Returns the name as it stands on disk, or empty when nothing matches.
// `dirStat`, when given, is what stat() said of `dir` a moment ago, and
// `probeMissing` that the exact spelling was just found absent: the caller's
// own calls, made for this same lookup, stand in for asking again.
std::string findComponent(const std::string& dir, const std::string& component,
                          const struct stat* dirStat = nullptr, bool probeMissing = false) {
  const std::string probe = join(dir, component);
  const std::string host = dir.empty() ? "." : dir;
  struct stat st;
  bool haveStat = false;
  const auto statDirectory = [&] {
    if (dirStat != nullptr) {
      st = *dirStat;
    } else if (!haveStat && ::stat(host.c_str(), &st) != 0) {
      return false;
    }
    haveStat = true;
    return S_ISDIR(st.st_mode);
  };
  auto current = listingCache().find(host);
  if (current != listingCache().end() &&
      (current->second.trusted || monotonicNow() - current->second.readAt < kSettleNanoseconds)) {
    // A listing that still stands answers without probing the name: in a
    // directory of thousands a failed lookup costs more than the stat of
    // the directory. Only a match in another case needs the probe, since the
    // exact spelling wins over the listing's choice.
    const DirectoryListing& listing = current->second;
    if (!statDirectory()) return {};
    if (listing.device == st.st_dev && listing.inode == st.st_ino &&
        sameChangeTime(listing.changed, st.st_mtim)) {
      auto it = listing.byLowerName.find(lowerName(component));
      if (it == listing.byLowerName.end()) return {};
      if (it->second == component || probeMissing || !exists(probe)) return it->second;
      return component;
    }
  }
  if (!probeMissing && exists(probe)) return component;
  // The stat taken above still stands: nothing was read in between.
  if (!statDirectory()) return {};
  DirectoryListing& listing = listingCache()[host];
  if (!listing.trusted || listing.device != st.st_dev || listing.inode != st.st_ino ||
      !sameChangeTime(listing.changed, st.st_mtim)) {
    // Time taken before reading: a change while reading shows at the next lookup.
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.changed = st.st_mtim;
    listing.trusted = false;
    listing.readAt = monotonicNow();
    listing.byLowerName.clear();
    DIR* d = ::opendir(host.c_str());
    if (d == nullptr) return {};
    while (dirent* e = ::readdir(d)) {
      std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      auto [it, fresh] = listing.byLowerName.try_emplace(lowerName(name), name);
      if (!fresh && name < it->second) it->second = std::string(name);
    }
    ::closedir(d);
    listing.trusted = settled(st.st_mtim);
  }
  auto it = listing.byLowerName.find(lowerName(component));
  return it == listing.byLowerName.end() ? std::string() : it->second;
}

}  // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

void clearPathCache() {
  directoryCache().clear();
  listingCache().clear();
}

namespace {
const ModuleReset kModule(ModuleLayer::kPlatform, "path cache", clearPathCache);
}  // namespace

void forgetDirectoryListings() { listingCache().clear(); }

void noteCreatedFile(const std::string& hostPath) {
  const size_t cut = hostPath.rfind('/');
  const std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : hostPath.substr(0, cut);
  const std::string name = cut == std::string::npos ? hostPath : hostPath.substr(cut + 1);
  auto found = listingCache().find(dir);
  if (found == listingCache().end()) return;
  DirectoryListing& listing = found->second;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || st.st_dev != listing.device || st.st_ino != listing.inode) {
    listing.trusted = false;
    return;
  }
  listing.changed = st.st_mtim;
  auto [it, fresh] = listing.byLowerName.try_emplace(lowerName(name), name);
  if (!fresh && name < it->second) it->second = name;
}

void splitPath(std::string_view name, std::string& directory, std::string& file) {
  size_t cut = std::string_view::npos;
  for (size_t i = name.size(); i > 0; --i) {
    if (isPathSeparator(name[i - 1]) || (i == 2 && name[1] == ':')) {
      cut = i;
      break;
    }
  }
  if (cut == std::string_view::npos) {
    directory.clear();
    file = std::string(name);
  } else {
    directory = std::string(name.substr(0, cut));
    file = std::string(name.substr(cut));
  }
}

namespace {

// A DOS name taken apart: the host directory it starts from ("" for the
// current one) and its components, as written.
struct NameParts {
  int error = 0;
  std::string base;
  std::vector<std::string> parts;
  bool trailingSeparator = false;
};

NameParts splitName(std::string_view dosName) {
  NameParts out;
  std::string rest(dosName);
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    char drive = rest[0] >= 'a' ? static_cast<char>(rest[0] - 32) : rest[0];
    std::string var = std::string("VORLAN_DRIVE_") + drive;
    const char* root = std::getenv(var.c_str());
    if (root == nullptr || *root == '\0') {
      out.error = kPathNotFound;
      return out;
    }
    out.base = root;
    while (out.base.size() > 1 && out.base.back() == '/') out.base.pop_back();
    rest.erase(0, 2);
  } else if (!rest.empty() && isPathSeparator(rest[0])) {
    out.base = "/";
  }
  std::string cur;
  for (char c : rest) {
    if (isPathSeparator(c)) {
      if (!cur.empty()) out.parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.trailingSeparator = !rest.empty() && isPathSeparator(rest.back());
  if (!cur.empty()) out.parts.push_back(cur);
  return out;
}

// The host path as `parts` spell it, from the first `count` components.
std::string spelledPath(const NameParts& name, size_t count) {
  std::string path = name.base;
  for (size_t i = 0; i < count; ++i) path = join(path, name.parts[i]);
  return path;
}

std::string finishPath(const NameParts& name, std::string resolved) {
  if (resolved.empty()) resolved = ".";
  if (name.trailingSeparator && resolved != "/") resolved += "/";
  return resolved;
}

// Component by component, each looked up in the directory found for the
// ones before it.
std::string walkComponents(const NameParts& name, bool& onDisk) {
  std::string resolved = name.base;
  bool missing = false;  // once a component is missing, the rest stays as given
  for (size_t i = 0; i < name.parts.size(); ++i) {
    const std::string& part = name.parts[i];
    bool last = (i + 1 == name.parts.size()) && !name.trailingSeparator;
    if (part == "." || part == ".." || missing) {
      resolved = join(resolved, part);
      continue;
    }
    std::string key;
    bool cacheable = !last && !resolved.empty() && resolved[0] == '/';
    if (cacheable) {
      key = resolved + '\x01' + part;
      auto it = directoryCache().find(key);
      if (it != directoryCache().end()) {
        resolved = it->second;
        continue;
      }
    }
    std::string found = findComponent(resolved, part);
    if (found.empty()) {
      missing = true;
      resolved = join(resolved, part);
    } else {
      resolved = join(resolved, found);
      if (cacheable && isDirectory(resolved)) directoryCache()[key] = resolved;
    }
  }
  onDisk = !missing;
  return finishPath(name, resolved);
}

}  // namespace

std::string spelledHostPath(std::string_view dosName) {
  const NameParts name = splitName(dosName);
  return name.error != 0 ? std::string() : finishPath(name, spelledPath(name, name.parts.size()));
}

ResolvedPath resolvePath(std::string_view dosName, NameExpected expected) {
  ResolvedPath out;
  const NameParts name = splitName(dosName);
  if (name.error != 0) {
    out.error = name.error;
    return out;
  }
  // Where every component exists as written, each is its own exact match,
  // and exact matches win: one look at the whole name answers for all of
  // them. Most names the phases use are spelled as they stand on disk.
  struct stat st;
  bool spelledMissing = false;
  if (expected == NameExpected::kExisting) {
    const std::string spelled = finishPath(name, spelledPath(name, name.parts.size()));
    if (::lstat(spelled.c_str(), &st) == 0) {
      out.path = spelled;
      out.onDisk = true;
      return out;
    }
    // With a trailing separator the look was for a directory only.
    spelledMissing = !name.trailingSeparator;
  }
  // A name in a directory spelled as it stands: only the last component
  // needs looking up, in the directory just seen. A directory whose listing
  // still stands then answers without a look at the name itself.
  const size_t n = name.parts.size();
  if (n > 0 && name.parts[n - 1] != "." && name.parts[n - 1] != "..") {
    const std::string directory = spelledPath(name, n - 1);
    if (::stat(directory.empty() ? "." : directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::string found = findComponent(directory, name.parts[n - 1], &st, spelledMissing);
      out.path = finishPath(name, join(directory, found.empty() ? name.parts[n - 1] : found));
      out.onDisk = !found.empty();
      return out;
    }
  }
  out.path = walkComponents(name, out.onDisk);
  return out;
}

}  // namespace vorlan::platform
