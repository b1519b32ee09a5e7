// Wildcard search for normal files, as DOS FindFirst/FindNext give them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan::platform {

// Matches a file name against a DOS pattern ("*.PKT", "*.MO?", "0000ABCD.PKT"),
// ignoring case. Name and extension are matched separately at their last dot;
// "*" matches the rest of its part, "?" one character or the end of the part.
bool dosWildcardMatch(std::string_view pattern, std::string_view name);

// The normal files (regular files, not hidden dot files, not directories) of
// the directory in `dosPattern` whose names match its last component. Names are
// returned as they stand on disk, without the directory, in byte order.
// A missing directory gives no names.
std::vector<std::string> findNormalFiles(std::string_view dosPattern);

// The first match of findNormalFiles, or empty.
std::string findFirstNormalFile(std::string_view dosPattern);

}  // namespace vorlan::platform
