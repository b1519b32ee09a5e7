#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/path.h"

namespace vorlan::platform {
namespace {

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool matchPart(std::string_view pat, std::string_view name) {
  size_t i = 0;
  for (; i < pat.size(); ++i) {
    char p = pat[i];
    // As in DOS, "*" takes the rest of the part: "A*B" is the same as "A*".
    if (p == '*') return true;
    if (i >= name.size()) {
      // "?" also matches the end of the part, as DOS pads names with blanks.
      for (size_t k = i; k < pat.size(); ++k) {
        if (pat[k] != '?' && pat[k] != '*') return false;
      }
      return true;
    }
    if (p != '?' && upperAscii(p) != upperAscii(name[i])) return false;
  }
  return i == name.size();
}

void splitExtension(std::string_view s, std::string_view& base, std::string_view& ext,
                    bool& hasDot) {
  size_t dot = s.rfind('.');
  hasDot = dot != std::string_view::npos;
  if (!hasDot) {
    base = s;
    ext = {};
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

}  // namespace

bool dosWildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  std::string_view pb, pe, nb, ne;
  bool pDot, nDot;
  splitExtension(pattern, pb, pe, pDot);
  splitExtension(name, nb, ne, nDot);
  if (!matchPart(pb, nb)) return false;
  return matchPart(pe, ne);
}

std::vector<std::string> findNormalFiles(std::string_view dosPattern) {
  std::vector<std::string> out;
  std::string dir, pattern;
  splitPath(dosPattern, dir, pattern);
  std::string hostDir = ".";
  DIR* d = nullptr;
  if (!dir.empty()) {
    // A directory that opens as spelled is the one the name resolves to.
    hostDir = spelledHostPath(dir);
    if (!hostDir.empty()) d = ::opendir(hostDir.c_str());
    if (d == nullptr) {
      // Nothing under the name in any spelling: it did not open just now.
      ResolvedPath r = resolvePath(dir, NameExpected::kNew);
      if (r.error != 0 || !r.onDisk) return out;
      hostDir = r.path;
    }
  }
  if (d == nullptr) d = ::opendir(hostDir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name.empty() || name[0] == '.') continue;
    if (!dosWildcardMatch(pattern, name)) continue;
    // The directory entry says "regular file" on most file systems: a sweep
    // lists its directory again after every packet, so no stat per entry
    // then. A link, or an entry of unknown kind, is asked about its target.
    if (e->d_type != DT_REG) {
      if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
      std::string full = hostDir + "/" + std::string(name);
      struct stat st;
      if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    out.emplace_back(name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

std::string findFirstNormalFile(std::string_view dosPattern) {
  std::vector<std::string> all = findNormalFiles(dosPattern);
  return all.empty() ? std::string() : all.front();
}

}  // namespace vorlan::platform
