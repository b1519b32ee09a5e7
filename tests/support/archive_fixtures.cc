/*
 * Makes and lists archives by running the host's archivers, and rewrites member names inside
 * finished archives. makeArchive and listArchive choose a program and its arguments by format and
 * find it through findHostTool. renameMember edits the archive as one string: the new name has the
 * old one's length, so sizes and offsets stay true, and for ARJ and LHA the header checks that
 * cover the name are then computed again.
 */
#include "support/archive_fixtures.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "support/test_support.h"

namespace vorlan::test {
namespace {

// Bitwise CRC-32 with the reflected polynomial. The term 0u - (crc & 1u) is all ones when the low
// bit is set and zero otherwise, which applies the polynomial without a branch. The range at to at
// + n must lie inside data.
uint32_t crc32(const std::string& data, size_t at, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = at; i < at + n; ++i) {
    crc ^= static_cast<unsigned char>(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Overwrites four existing bytes, low byte first; the string does not grow.
void put32At(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Every ARJ header (the archive's and each member's) carries a CRC-32 of its
// basic part; walk them and renew each.
void repairArj(std::string& a) {
  size_t pos = 0;
  bool first = true;
  while (pos + 4 <= a.size() && static_cast<unsigned char>(a[pos]) == 0x60 &&
         static_cast<unsigned char>(a[pos + 1]) == 0xEA) {
    size_t size = get16(a, pos + 2);
    // A basic header size of zero marks the end of the archive.
    if (size == 0) return;
    // The CRC stands directly behind the basic part: with pos 0 and size 40 it covers bytes 4 to
    // 43 and is stored at 44.
    put32At(a, pos + 4 + size, crc32(a, pos + 4, size));
    size_t next = pos + 8 + size;
    // Extended headers follow, each a size word, its data and a 4-byte CRC, until a size word of
    // zero. Their CRCs are left alone.
    for (size_t ext = get16(a, next); ; ext = get16(a, next)) {
      next += 2;
      if (ext == 0) break;
      next += ext + 4;
    }
    // The first header describes the archive and has no data behind it; a member's compressed data
    // must be skipped to reach the next header.
    if (!first) next += get32(a, pos + 4 + 12);  // compressed size
    first = false;
    pos = next;
  }
}

// Level-0 LHA headers carry a one-byte sum of the header bytes.
void repairLha(std::string& a) {
  size_t pos = 0;
  while (pos + 2 < a.size() && a[pos] != 0) {
    size_t size = static_cast<unsigned char>(a[pos]);
    // The offsets used here hold for level 0, so another level is refused before its bytes are
    // changed.
    if (static_cast<unsigned char>(a[pos + 20]) != 0) throw std::runtime_error("LHA level != 0");
    unsigned sum = 0;
    // The sum leaves out the size byte and the sum byte itself. With size 30 and 100 bytes of
    // compressed data the next header starts 132 bytes on.
    for (size_t i = pos + 2; i < pos + 2 + size; ++i) sum += static_cast<unsigned char>(a[i]);
    a[pos + 1] = static_cast<char>(sum & 0xFF);
    pos += 2 + size + get32(a, pos + 7);
  }
}

}  // namespace

const char* archiverName(Archiver archiver) {
  switch (archiver) {
    case Archiver::kZip: return "zip";
    case Archiver::kArj: return "arj";
    case Archiver::kArc: return "arc";
    case Archiver::kLha: return "lha";
  }
  return "";
}

std::string findHostTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The loop ends once start passes the end of the string, so the part after the last colon is
  // tried too. Empty parts, as in "/usr/bin::/bin", are skipped.
  while (start <= rest.size()) {
    size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    std::string candidate = rest.substr(start, end - start) + "/" + name;
    if (end > start && exists(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::string makeArchive(Archiver archiver, const std::string& archive, const std::string& dir,
                        const std::vector<std::string>& members, int lhaLevel) {
  std::string tool;
  std::vector<std::string> args;
  switch (archiver) {
    case Archiver::kZip: tool = "zip"; args = {"-q", archive}; break;
    case Archiver::kArj: tool = "arj"; args = {"a", "-y", archive}; break;
    case Archiver::kArc: tool = "arc"; args = {"a", archive}; break;
    case Archiver::kLha: tool = "jlha"; args = {"a" + std::to_string(lhaLevel), archive}; break;
  }
  std::string host = findHostTool(tool);
  if (host.empty()) return tool + " is not installed (tools/install-test-deps.sh installs it)";
  args.insert(args.end(), members.begin(), members.end());
  RunResult r = runProgram(host, args, dir);
  if (r.exitCode != 0 || !exists(archive)) return tool + " failed: " + r.output;
  return {};
}

std::string listArchive(Archiver archiver, const std::string& archive) {
  std::string tool;
  std::vector<std::string> args;
  switch (archiver) {
    case Archiver::kZip: tool = "unzip"; args = {"-l", archive}; break;
    case Archiver::kArj: tool = "arj"; args = {"v", archive}; break;
    case Archiver::kArc: tool = "nomarch"; args = {"-l", archive}; break;
    case Archiver::kLha: tool = "lha"; args = {"l", archive}; break;
  }
  return runProgram(findHostTool(tool), args, "").output;
}

void renameMember(Archiver archiver, const std::string& archive, const std::string& placeholder,
                  const std::string& name) {
  if (placeholder.size() != name.size()) throw std::runtime_error("names differ in length");
  std::string a = readFile(archive);
  size_t found = 0;
  // Replaces each occurrence, as a zip file stores a name both in the local header and in the
  // central directory. The placeholder must therefore not occur in the archive's other bytes.
  for (size_t at = a.find(placeholder); at != std::string::npos; at = a.find(placeholder, at + 1)) {
    a.replace(at, name.size(), name);
    ++found;
  }
  if (found == 0) throw std::runtime_error("placeholder not in archive");
  if (archiver == Archiver::kArj) repairArj(a);
  if (archiver == Archiver::kLha) repairLha(a);
  writeFile(archive, a);
}

}  // namespace vorlan::test
