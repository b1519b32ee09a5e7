// Member lists read straight from an archive's headers, before its tool
// sees it: for what a tool would mishandle (arj loops forever on some names)
// or ask about (unzip prompts for a password).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan::frontend {

struct Member {
  std::string name;  // as stored, directory part included
  bool encrypted = false;
};

// The members of an ARJ archive by walking its headers. False when the
// headers do not chain up to the end marker.
bool readArjMembers(std::string_view archive, std::vector<Member>& members);

// The members of a ZIP archive from its central directory, each flagged as
// encrypted when its central or its local header says so. False when no
// central directory is found or a header is cut short.
bool readZipMembers(std::string_view archive, std::vector<Member>& members);

// False when the members' headers run off the end of the file before the
// archive's end marker, or a header has no "-xxx-" method, a level above 3
// or (levels 0 and 1) a wrong checksum: an LHA archive cut short (even at a
// member's end) or with a damaged header, which lhasa takes for whole up to
// there. A level 3 header counts as reaching the end (lhasa judges it).
bool lhaReachesItsEnd(std::string_view archive);

// True when the last component of `name` (after its last "/"; arj on Linux
// takes "\" for part of a name) begins with ".": the names Debian's arj 3.10
// never finishes extracting (".X", "..A", "..\X", "x/..y"; "../x", "./x" and
// "a\.b" it unpacks).
bool baseNameBeginsWithDot(std::string_view name);

// The whole file, or false when it cannot be read.
bool readArchiveFile(const std::string& hostPath, std::string& bytes);

}  // namespace vorlan::frontend
