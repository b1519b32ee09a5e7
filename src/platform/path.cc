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
std::string findComponent(const std::string& dir, const std::string& component) {
  std::string probe = dir.empty() ? component : dir + "/" + component;
  if (dir == "/") probe = "/" + component;
  const std::string host = dir.empty() ? "." : dir;
  struct stat st;
  auto current = listingCache().find(host);
  if (current != listingCache().end() &&
      (current->second.trusted || monotonicNow() - current->second.readAt < kSettleNanoseconds)) {
    // A listing that still stands answers without probing the name: in a
    // directory of thousands a failed lookup costs more than the stat of
    // the directory. Only a match in another case needs the probe, since the
    // exact spelling wins over the listing's choice.
    const DirectoryListing& listing = current->second;
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    if (listing.device == st.st_dev && listing.inode == st.st_ino &&
        sameChangeTime(listing.changed, st.st_mtim)) {
      auto it = listing.byLowerName.find(lowerName(component));
      if (it == listing.byLowerName.end()) return {};
      if (it->second == component || !exists(probe)) return it->second;
      return component;
    }
  }
  if (exists(probe)) return component;
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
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

ResolvedPath resolvePath(std::string_view dosName) {
  ResolvedPath out;
  std::string rest(dosName);
  std::string base;  // host directory the components are relative to

  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    char drive = rest[0] >= 'a' ? static_cast<char>(rest[0] - 32) : rest[0];
    std::string var = std::string("VORLAN_DRIVE_") + drive;
    const char* root = std::getenv(var.c_str());
    if (root == nullptr || *root == '\0') {
      out.error = kPathNotFound;
      return out;
    }
    base = root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    rest.erase(0, 2);
  } else if (!rest.empty() && isPathSeparator(rest[0])) {
    base = "/";
  }

  std::vector<std::string> parts;
  std::string cur;
  for (char c : rest) {
    if (isPathSeparator(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  bool trailingSeparator = !rest.empty() && isPathSeparator(rest.back());
  if (!cur.empty()) parts.push_back(cur);

  std::string resolved = base;
  bool missing = false;  // once a component is missing, the rest stays as given
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = (i + 1 == parts.size()) && !trailingSeparator;
    if (part == "." || part == "..") {
      resolved = join(resolved, part);
      continue;
    }
    if (missing) {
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
  if (resolved.empty()) resolved = ".";
  if (trailingSeparator && resolved != "/") resolved += "/";
  out.path = resolved;
  return out;
}

}  // namespace vorlan::platform
