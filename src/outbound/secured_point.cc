#include "outbound/secured_point.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/log.h"
#include "config/settings.h"
#include "dupes/dupe_database.h"
#include "formats/little_endian.h"
#include "outbound/packet_slots.h"
#include "platform/dos_error.h"
#include "platform/module_state.h"

namespace vorlan {

SecuredPointState securedPoint;

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "secured point", [] {
  securedPoint.file.close();
  securedPoint = SecuredPointState{};
});

constexpr char kMagic[] = "VLRP";
// Version 2 adds the ring's check value; a version 1 file is still undone.
constexpr uint16_t kPointVersion = 2;
constexpr unsigned char kBegun = 'M';
constexpr unsigned char kCreated = 'P';
constexpr unsigned char kReplaced = 'R';

void put8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
void put16(std::string& out, uint16_t v) {
  unsigned char b[2];
  store16(b, v);
  out.append(reinterpret_cast<const char*>(b), 2);
}
void put32(std::string& out, uint32_t v) {
  unsigned char b[4];
  store32(b, v);
  out.append(reinterpret_cast<const char*>(b), 4);
}
// A packet name is 8.3; anything longer is cut, and then never matches.
void putName(std::string& out, const std::string& name) {
  const size_t n = name.size() < 255 ? name.size() : 255;
  put8(out, static_cast<uint8_t>(n));
  out.append(name, 0, n);
}

uint32_t crcOf(std::string_view bytes) {
  return crc32Update(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) ^
         0xFFFFFFFFu;
}

std::string sealed(std::string body) {
  put32(body, crcOf(body));
  return body;
}

// Reads little-endian fields from a record, noting when it runs out.
struct Reader {
  std::string_view raw;
  size_t at = 0;
  bool ok = true;
  const unsigned char* take(size_t n) {
    if (!ok || raw.size() - at < n) {
      ok = false;
      return nullptr;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data() + at);
    at += n;
    return p;
  }
  uint8_t u8() {
    const unsigned char* p = take(1);
    return p != nullptr ? *p : 0;
  }
  uint16_t u16() {
    const unsigned char* p = take(2);
    return p != nullptr ? load16(p) : 0;
  }
  uint32_t u32() {
    const unsigned char* p = take(4);
    return p != nullptr ? load32(p) : 0;
  }
  std::string name() {
    const uint8_t n = u8();
    const unsigned char* p = take(n);
    return p != nullptr ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
  }
  // The CRC behind what was read since `start` matches it.
  bool sealedFrom(size_t start) {
    if (!ok) return false;
    const uint32_t expected = crcOf(raw.substr(start, at - start));
    return u32() == expected && ok;
  }
};

}  // namespace

std::string encodePointRecord(const SecuredPoint& point) {
  std::string out(kMagic, 4);
  put16(out, kPointVersion);
  put16(out, point.ringInUse ? 1 : 0);
  put32(out, point.generation);
  put32(out, point.ringNextEntry);
  put32(out, point.ringCheck);
  put32(out, static_cast<uint32_t>(point.packets.size()));
  for (const SecuredPoint::Packet& p : point.packets) {
    putName(out, p.name);
    put32(out, p.length);
  }
  return sealed(std::move(out));
}

std::string encodeBegunRecord(uint32_t generation, const BegunMessage& m) {
  std::string out;
  put8(out, kBegun);
  put32(out, generation);
  put32(out, m.headerRecord);
  put32(out, m.startBlock);
  put16(out, static_cast<uint16_t>(m.number));
  put8(out, m.board);
  put32(out, m.identity);
  return sealed(std::move(out));
}

std::string encodeCreatedRecord(uint32_t generation, const std::string& name) {
  std::string out;
  put8(out, kCreated);
  put32(out, generation);
  putName(out, name);
  return sealed(std::move(out));
}

std::string encodeReplacedRecord(uint32_t generation, uint32_t first, const DupeEntry* entries, uint16_t count) {
  std::string out;
  put8(out, kReplaced);
  put32(out, generation);
  put32(out, first);
  put16(out, count);
  for (uint16_t i = 0; i < count; ++i) {
    put32(out, entries[i].key);
    put16(out, entries[i].link);
  }
  return sealed(std::move(out));
}

bool decodeSecuredPoint(std::string_view raw, SecuredPoint* point) {
  *point = SecuredPoint{};
  Reader r{raw};
  const unsigned char* magic = r.take(4);
  if (magic == nullptr || std::string_view(reinterpret_cast<const char*>(magic), 4) != kMagic) return false;
  const uint16_t version = r.u16();
  if (version != 1 && version != kPointVersion) return false;
  point->ringInUse = (r.u16() & 1) != 0;
  point->generation = r.u32();
  point->ringNextEntry = r.u32();
  if (version >= 2) {
    point->ringChecked = true;
    point->ringCheck = r.u32();
  }
  const uint32_t count = r.u32();
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    SecuredPoint::Packet p;
    p.name = r.name();
    p.length = r.u32();
    point->packets.push_back(std::move(p));
  }
  if (!r.sealedFrom(0)) {
    *point = SecuredPoint{};
    return false;
  }
  for (;;) {
    const size_t start = r.at;
    const uint8_t kind = r.u8();
    const uint32_t generation = r.u32();
    if (!r.ok || generation != point->generation) break;
    if (kind == kBegun) {
      BegunMessage m;
      m.headerRecord = r.u32();
      m.startBlock = r.u32();
      m.number = static_cast<int16_t>(r.u16());
      m.board = r.u8();
      m.identity = r.u32();
      if (!r.sealedFrom(start)) break;
      point->begun.push_back(m);
    } else if (kind == kCreated) {
      std::string name = r.name();
      if (!r.sealedFrom(start)) break;
      point->created.push_back(std::move(name));
    } else if (kind == kReplaced) {
      const uint32_t first = r.u32();
      const uint16_t count = r.u16();
      std::vector<DupeEntry> entries(count);
      for (DupeEntry& e : entries) {
        e.key = r.u32();
        e.link = r.u16();
      }
      if (!r.sealedFrom(start)) break;
      // Noted again after a save that failed: the later one stands.
      if (first > point->replaced.size()) break;
      point->replaced.resize(first);
      point->replaced.insert(point->replaced.end(), entries.begin(), entries.end());
    } else {
      break;
    }
  }
  return true;
}

namespace {

void append(const std::string& record) {
  SecuredPointState& s = securedPoint;
  if (!s.open || s.broken) return;
  if (s.file.write(record) != 0) s.broken = true;
}

// A begun message's record waits in memory with the message itself; it
// reaches the file before anything of the message reaches the base.
void noteBegun(const BegunMessage& m) { append(encodeBegunRecord(securedPoint.generation, m)); }

void writeBegun() {
  SecuredPointState& s = securedPoint;
  if (s.open && !s.broken && s.file.flush() != 0) s.broken = true;
}

// The slot `k` entries after `from`, round the ring.
uint32_t slotAfter(uint32_t from, uint32_t k) {
  const uint32_t n = dupeDatabase.header.entryCount;
  return (from - 1 + k) % n + 1;
}

// The entries added since the point come out, and those they replaced go
// back in, the youngest first; kept only when that gives the very ring the
// point knew.
bool putRingBack(const SecuredPoint& point, uint32_t since) {
  DupeDatabase& db = dupeDatabase;
  const uint32_t n = db.header.entryCount;
  std::vector<uint16_t> heads(db.chainHeads.get(), db.chainHeads.get() + db.header.bucketCount);
  std::vector<DupeEntry> entries(db.entries.get(), db.entries.get() + n + 1);
  const DupeHeader header = db.header;
  dropEntriesSince(point.ringNextEntry);
  for (uint32_t k = since; k-- > 0;) putBackEntry(slotAfter(point.ringNextEntry, k), point.replaced[k]);
  if (dupeRingCheck() == point.ringCheck) return true;
  std::copy(heads.begin(), heads.end(), db.chainHeads.get());
  std::copy(entries.begin(), entries.end(), db.entries.get());
  db.header = header;
  return false;
}

// The dupe ring goes back to the point too: entries saved since (a save that
// a kill cut short, or one made at a stop) stand for messages whose sources
// are all still there, since a source goes only once the next point is
// written. False only when the entries since cannot be told.
bool ringBackToPoint(const SecuredPoint& point) {
  if (!point.ringInUse || !dupeDatabase.loaded) return true;
  const uint32_t since = entriesSince(point.ringNextEntry);
  if (since == 0) return true;
  if (since >= dupeDatabase.header.entryCount) return false;
  if (!point.ringChecked || point.replaced.size() < since || !putRingBack(point, since)) {
    // What they replaced is not all known (a file of an older version), or
    // the result is not the point's ring (changed from outside since): the
    // entries since go all the same. Left in, they would have the next run
    // take mail that never reached its packets for seen; taken out, the
    // oldest entries they replaced stay gone.
    dropEntriesSince(point.ringNextEntry);
  }
  saveDupeDatabase();
  return true;
}

// The packets go back to their lengths at the point, and those created
// since go; what they held past it is tossed and sent again.
int cutPacketsBack(const SecuredPoint& point) {
  int cut = 0;
  for (const SecuredPoint::Packet& p : point.packets) {
    const std::string path = settings.TEMPPATH + p.name;
    platform::File f;
    int64_t size = 0;
    if (f.open(path, platform::OpenMode::kReadWrite) != 0 || f.size(&size) != 0) continue;
    if (size > int64_t{p.length} && f.truncate(p.length) == 0) ++cut;
    f.close();
  }
  for (const std::string& name : point.created) {
    const std::string path = settings.TEMPPATH + name;
    if (platform::fileExists(path) && platform::deleteFile(path) == 0) ++cut;
  }
  return cut;
}

}  // namespace

void undoKilledRun() {
  SecuredPointState& s = securedPoint;
  s.file.close();
  s = SecuredPointState{};
  std::string raw;
  SecuredPoint point;
  if (platform::readWholeFile(kSecuredPointFile, &raw) == 0 && decodeSecuredPoint(raw, &point) &&
      ringBackToPoint(point)) {
    const int packets = cutPacketsBack(point);
    size_t messages = 0;
    if (!point.begun.empty() && withdrawBegunMessages(point.begun)) messages = point.begun.size();
    if (packets > 0 || messages > 0) {
      logLine("The last run was cut off: " + std::to_string(messages) + " message(s) it had begun and " +
              std::to_string(packets) + " packet(s) it had written since its last secured point are taken back");
    }
    s.generation = point.generation;
  }
  s.open = s.file.open(kSecuredPointFile, platform::OpenMode::kCreate) == 0;
  if (s.open) s.file.setWriteBuffering(true);
  messageBase.onBegun = &noteBegun;
  messageBase.beforeWrite = &writeBegun;
  writeSecuredPoint();
}

void writeSecuredPoint() {
  SecuredPointState& s = securedPoint;
  if (!s.open) return;
  SecuredPoint point;
  point.generation = ++s.generation;
  point.ringInUse = dupeDatabase.loaded;
  point.ringNextEntry = dupeDatabase.header.nextEntry;
  point.ringCheck = dupeRingCheck();
  for (const auto& [node, length] : packetSlots.securedSizes) {
    const auto known = packetSlots.hostPaths.find(node);
    if (known == packetSlots.hostPaths.end() || length < 0 || length > int64_t{0xFFFFFFFF}) continue;
    const std::string& path = known->second.dosPath;
    point.packets.push_back({path.substr(path.size() >= settings.TEMPPATH.size() ? settings.TEMPPATH.size() : 0),
                             static_cast<uint32_t>(length)});
  }
  const std::string record = encodePointRecord(point);
  // Over the old one first, then cut: until the cut, what lies behind is of
  // the old generation and is passed over.
  s.broken = s.file.seek(0) != 0 || s.file.write(record) != 0 || s.file.truncate(int64_t(record.size())) != 0 ||
             s.file.seek(int64_t(record.size())) != 0;
  s.pointRingInUse = point.ringInUse;
  s.pointRingNextEntry = point.ringNextEntry;
  s.replacedNoted = 0;
  if (point.ringInUse) {
    s.ringAtPoint.assign(dupeDatabase.entries.get(), dupeDatabase.entries.get() + dupeDatabase.header.entryCount + 1);
  } else {
    s.ringAtPoint.clear();
  }
}

bool noteReplacedRingEntries() {
  SecuredPointState& s = securedPoint;
  if (!securedPointHolds()) return false;
  if (!s.pointRingInUse || !dupeDatabase.loaded) return true;
  const uint32_t since = entriesSince(s.pointRingNextEntry);
  if (since >= dupeDatabase.header.entryCount || s.ringAtPoint.size() != dupeDatabase.header.entryCount + 1) {
    return false;
  }
  if (s.replacedNoted >= since) return true;
  // Noted a thousand ahead, so that one write serves ten saves: which slots
  // come next is known, and the undo takes only as many as were added.
  constexpr uint32_t kAhead = 1000;
  const uint32_t upTo = std::min(since + kAhead, dupeDatabase.header.entryCount - 1);
  std::vector<DupeEntry> entries;
  while (s.replacedNoted < upTo && !s.broken) {
    const uint32_t count = std::min(upTo - s.replacedNoted, kAhead);
    entries.clear();
    for (uint32_t k = 0; k < count; ++k) {
      entries.push_back(s.ringAtPoint[slotAfter(s.pointRingNextEntry, s.replacedNoted + k)]);
    }
    append(encodeReplacedRecord(s.generation, s.replacedNoted, entries.data(), static_cast<uint16_t>(count)));
    s.replacedNoted += count;
  }
  writeBegun();
  return securedPointHolds();
}

// A point record cut short is not whole, nor is one whose write failed.
bool securedPointHolds() { return securedPoint.open && !securedPoint.broken; }

bool securedPointDue() {
  const SecuredPointState& s = securedPoint;
  if (!s.pointRingInUse || !dupeDatabase.loaded) return false;
  const uint32_t n = dupeDatabase.header.entryCount;
  const uint32_t dueAt = n > 2 * kEntriesKeptBeforeATurn ? n - kEntriesKeptBeforeATurn : n / 2;
  return entriesSince(s.pointRingNextEntry) >= dueAt;
}

// On disk at once: the packet already is.
void notePacketCreated(const std::string& name) {
  append(encodeCreatedRecord(securedPoint.generation, name));
  writeBegun();
}

void forgetSecuredPoint() {
  SecuredPointState& s = securedPoint;
  messageBase.onBegun = nullptr;
  messageBase.beforeWrite = nullptr;
  if (!s.open) return;
  s.file.close();
  s.open = false;
  platform::deleteFile(kSecuredPointFile);
}

}  // namespace vorlan
