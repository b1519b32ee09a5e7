// DOS names on a case-sensitive file system.
//
// Settings and arguments arrive as DOS-style prefixes and names, upper-cased by
// the configuration reader ("C:\FIDO\MAIL\", "/SRV/FIDO/MAIL/", "MAIL\1.MSG").
// resolvePath turns such a name into a host path:
//  - "\" and "/" both separate components;
//  - a drive letter "X:" maps to the host directory named by the environment
//    variable VORLAN_DRIVE_X; an unmapped drive is "path not found" (3);
//  - every existing component is found case-insensitively: an exact match wins,
//    otherwise the first match in byte order of the directory's names;
//  - components that do not exist yet keep the spelling given, so new files are
//    created under the name as written.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::platform {

struct ResolvedPath {
  std::string path;  // host path; empty when error != 0
  int error = 0;     // DOS error number
  // False when the look-up found nothing under the name, in any spelling:
  // then `path` is the name as given, and nothing stood there.
  bool onDisk = false;
};

// What the caller expects of the name, for the order of the looks taken:
// an existing file is looked for as spelled first; a name about to be
// created, or just not found as spelled, in its directory's listing first.
// The answer is the same either way.
enum class NameExpected { kExisting, kNew };

ResolvedPath resolvePath(std::string_view dosName, NameExpected expected = NameExpected::kExisting);

// The host path of a DOS name spelled exactly as given, without looking at
// the disk: what resolvePath returns when every component exists as
// written. Empty when the name cannot be mapped (an unmapped drive).
std::string spelledHostPath(std::string_view dosName);

// Splits a DOS or host name at its last separator: "C:\A\B.PKT" -> "C:\A\", "B.PKT".
void splitPath(std::string_view name, std::string& directory, std::string& file);

// True for '\' and '/'.
inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

// Forgets cached directory lookups (directories renamed or removed behind our back).
void clearPathCache();

// Tells the lookup cache that this program has just created the file at
// host path `hostPath`, so that the directory's listing stays current.
void noteCreatedFile(const std::string& hostPath);

// Drops the directory listings: a child program may have changed any
// directory within one time-stamp tick of this program's own last change.
void forgetDirectoryListings();

// ASCII-only case-insensitive comparison, as DOS compares names.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vorlan::platform
