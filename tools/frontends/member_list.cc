#include "member_list.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace vorlan::frontend {
namespace {

uint32_t word16(std::string_view b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

uint32_t word32(std::string_view b, size_t at) { return word16(b, at) | word16(b, at + 2) << 16; }

constexpr uint32_t kArjMaxHeader = 2600;  // the format's own limit of a basic header

// One ARJ basic header at `at`: its size (0 for the end marker) and where
// what follows it begins, past its CRC and extended headers.
bool arjHeader(std::string_view b, size_t at, uint32_t& size, size_t& next) {
  if (at + 4 > b.size() || static_cast<unsigned char>(b[at]) != 0x60 ||
      static_cast<unsigned char>(b[at + 1]) != 0xEA) {
    return false;
  }
  size = word16(b, at + 2);
  if (size == 0) {
    next = at + 4;
    return true;
  }
  if (size > kArjMaxHeader || at + 4 + size + 4 > b.size()) return false;
  size_t p = at + 4 + size + 4;
  for (;;) {
    if (p + 2 > b.size()) return false;
    const uint32_t extended = word16(b, p);
    p += 2;
    if (extended == 0) break;
    p += extended + 4;
  }
  next = p;
  return p <= b.size();
}

}  // namespace

bool readArjMembers(std::string_view b, std::vector<Member>& members) {
  members.clear();
  uint32_t size = 0;
  size_t at = 0;
  // The first header describes the archive itself.
  if (!arjHeader(b, 0, size, at) || size == 0) return false;
  for (;;) {
    size_t next = 0;
    if (!arjHeader(b, at, size, next)) return false;
    if (size == 0) return true;
    const std::string_view header = b.substr(at + 4, size);
    const size_t first = static_cast<unsigned char>(header[0]);
    if (first < 20 || first >= size) return false;
    const size_t end = header.find('\0', first);
    if (end == std::string_view::npos) return false;
    const uint32_t packed = word32(header, 12);
    Member m;
    m.name = std::string(header.substr(first, end - first));
    m.encrypted = (static_cast<unsigned char>(header[4]) & 0x01) != 0;  // GARBLED
    members.push_back(m);
    if (next + packed > b.size()) return false;
    at = next + packed;
  }
}

bool readZipMembers(std::string_view b, std::vector<Member>& members) {
  members.clear();
  constexpr size_t kEndRecord = 22;
  if (b.size() < kEndRecord) return false;
  // The end record is within the last 64 KB and its comment.
  size_t end = std::string_view::npos;
  const size_t lowest = b.size() > kEndRecord + 0xFFFF ? b.size() - kEndRecord - 0xFFFF : 0;
  for (size_t at = b.size() - kEndRecord + 1; at-- > lowest;) {
    if (b.compare(at, 4, "PK\x05\x06") == 0) {
      end = at;
      break;
    }
  }
  if (end == std::string_view::npos) return false;
  const uint32_t count = word16(b, end + 10);
  const uint32_t directorySize = word32(b, end + 12);
  if (directorySize > end) return false;
  // Counted back from the end record, so that data in front of the archive
  // (which shifts every offset) does not matter.
  const size_t shift = end - directorySize - word32(b, end + 16);
  size_t p = end - directorySize;
  for (uint32_t i = 0; i < count; ++i) {
    if (p + 46 > end || b.compare(p, 4, "PK\x01\x02") != 0) return false;
    const uint32_t nameLength = word16(b, p + 28);
    const size_t recordEnd = p + 46 + nameLength + word16(b, p + 30) + word16(b, p + 32);
    if (recordEnd > end) return false;
    Member m;
    m.name = std::string(b.substr(p + 46, nameLength));
    m.encrypted = (word16(b, p + 8) & 0x0001) != 0;
    const size_t local = static_cast<size_t>(word32(b, p + 42)) + shift;
    if (local + 30 <= b.size() && b.compare(local, 4, "PK\x03\x04") == 0 && (word16(b, local + 6) & 0x0001)) {
      m.encrypted = true;
    }
    members.push_back(m);
    p = recordEnd;
  }
  return true;
}

bool lhaReachesItsEnd(std::string_view b) {
  size_t at = 0;
  for (;;) {
    if (at >= b.size()) return false;  // no end marker
    if (b[at] == 0) return true;       // header size 0: the end
    if (at + 22 > b.size()) return false;
    // Every member's method reads "-xxx-"; lhasa takes anything else where
    // a header should be for the end of the archive.
    if (b[at + 2] != '-' || b[at + 6] != '-') return false;
    const unsigned level = static_cast<unsigned char>(b[at + 20]);
    const uint32_t packed = word32(b, at + 7);
    size_t next = 0;
    if (level == 0 || level == 1) {
      // The second byte sums the header after it: a header that does not
      // add up is damaged, though lhasa quietly takes it for the end.
      const size_t size = static_cast<unsigned char>(b[at]);
      if (at + 2 + size > b.size()) return false;
      unsigned sum = 0;
      for (size_t i = at + 2; i < at + 2 + size; ++i) sum += static_cast<unsigned char>(b[i]);
      if ((sum & 0xFF) != static_cast<unsigned char>(b[at + 1])) return false;
      // Level 1 counts its extended headers in the packed size.
      next = at + size + 2 + packed;
    } else if (level == 2) {
      next = at + word16(b, at) + packed;
    } else if (level == 3) {
      return true;  // lhasa's to judge
    } else {
      return false;  // no such header level: damaged
    }
    if (next <= at) return true;
    at = next;
  }
}

bool baseNameBeginsWithDot(std::string_view name) {
  const size_t separator = name.rfind('/');
  const size_t base = separator == std::string_view::npos ? 0 : separator + 1;
  return base < name.size() && name[base] == '.';
}

bool readArchiveFile(const std::string& hostPath, std::string& bytes) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace vorlan::frontend
