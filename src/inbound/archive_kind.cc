#include "inbound/archive_kind.h"

#include "config/settings.h"

namespace vorlan {
namespace {

bool byteIs(std::string_view head, size_t at, unsigned char value) {
  return at < head.size() && static_cast<unsigned char>(head[at]) == value;
}

// Byte 4 of an ARJ archive is the size of the first (archive) header. ARJ 2.x
// wrote 0x1E; later versions append fields and write more (0x22 from the ARJ
// 3.x that Linux systems carry). The format never allows less than 0x1E, so
// that is the bound: any ARJ bundle is recognised, old or new.
constexpr unsigned char kArjMinimumFirstHeader = 0x1E;

}  // namespace

ArchiveKind identifyArchive(std::string_view head) {
  if (byteIs(head, 0, 0x1A)) return ArchiveKind::kArc;
  if (byteIs(head, 2, '-') && byteIs(head, 3, 'l') && byteIs(head, 4, 'h')) return ArchiveKind::kLha;
  if (byteIs(head, 0, 'P') && byteIs(head, 1, 'K') && byteIs(head, 2, 0x03)) return ArchiveKind::kZip;
  if (byteIs(head, 0, 0x60) && byteIs(head, 1, 0xEA) && head.size() > 4 &&
      static_cast<unsigned char>(head[4]) >= kArjMinimumFirstHeader) {
    return ArchiveKind::kArj;
  }
  return ArchiveKind::kUnknown;
}

std::string unpackCommand(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::kArc:
      // Used in full: a host path to the unpacker is easily longer than the
      // 15 characters the old command field held.
      return settings.UNARCCOMMAND;
    case ArchiveKind::kLha:
      return "LHA E /M";
    case ArchiveKind::kZip:
      return "PKUNZIP /ON";
    case ArchiveKind::kArj:
      return "ARJ E /Y";
    case ArchiveKind::kUnknown:
      break;
  }
  return {};
}

}  // namespace vorlan
