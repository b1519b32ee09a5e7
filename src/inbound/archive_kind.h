// Which archiver made a mail bundle, told by its first bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlan {

enum class ArchiveKind { kUnknown, kArc, kLha, kZip, kArj };

// How many leading bytes of a file identification reads.
constexpr size_t kArchiveProbeBytes = 20;

// `head` holds the first bytes of the file (fewer for a short file; missing
// bytes match no test). The tests run in a fixed order and the first that holds
// decides, so a leading 0x1A always means ARC.
ArchiveKind identifyArchive(std::string_view head);

// The command line start that unpacks `kind`: UNARCCOMMAND for ARC, the fixed
// commands for the others, empty for kUnknown.
std::string unpackCommand(ArchiveKind kind);

}  // namespace vorlan
