// Real archives for tests, made by the Debian archivers, and the hostile
// variants that outside senders could craft.
#pragma once

#include <string>
#include <vector>

namespace vorlan::test {

enum class Archiver { kZip, kArj, kArc, kLha };

const char* archiverName(Archiver archiver);

// The host path of a program found along the test's PATH; empty when missing.
std::string findHostTool(const std::string& name);

// Packs `members` (names relative to `dir`) into `archive` with the real
// archiver; for LHA with header `lhaLevel`. Returns the tool's output on
// failure, empty on success.
std::string makeArchive(Archiver archiver, const std::string& archive, const std::string& dir,
                        const std::vector<std::string>& members, int lhaLevel = 0);

// Renames a stored member in place from `placeholder` to `name` (same length)
// and repairs the header checksums, so that the archive holds a name no
// archiver would write itself ("../x", an absolute path). LHA archives must
// use header level 0.
void renameMember(Archiver archiver, const std::string& archive, const std::string& placeholder,
                  const std::string& name);

// The member listing of the archiver that reads `archive` (unzip, arj, nomarch,
// lhasa), with the members' names as stored.
std::string listArchive(Archiver archiver, const std::string& archive);

}  // namespace vorlan::test
