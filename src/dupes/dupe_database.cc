/*
 * Keeps the ring of message identities in memory between a load from VORLAN.DUP and the saves back
 * to it, and converts its records to and from little-endian bytes. A load reads the header first,
 * because its counts fix the later offsets and buffer sizes, then the area names, which give the
 * configured areas their numbers, and last the chain heads and entries. The functions share the
 * one global dupeDatabase; until its loaded flag is set, saving and closing do nothing. File
 * errors mostly stop the program through check.
 */
#include "dupes/dupe_database.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/tables.h"
#include "dupes/message_id_record.h"
#include "formats/little_endian.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/module_state.h"

namespace vorlan {

DupeDatabase dupeDatabase;

namespace {

void check(int error, const char* what) {
  if (error != 0) platform::ioStop(error, what);
}

int64_t nameTableOffset() { return kDupeHeaderSize; }
// Depends on the header already being in place: 255 name slots put the index at 5116, 2 slots at
// 56.
int64_t indexOffset() {
  return kDupeHeaderSize + int64_t{dupeDatabase.header.nameSlots} * kDupeNameSize;
}

// Reads what is there; a file cut short leaves the rest of the buffer zero,
// which reads as empty chains and free slots that the checker can repair.
void readAvailable(unsigned char* buffer, size_t n) {
  std::memset(buffer, 0, n);
  size_t got = 0;
  check(dupeDatabase.file.read(buffer, n, &got), "reading VORLAN.DUP");
}

// Hands the error back instead of stopping, so that the load can tell a missing file from one it
// may not open.
int openFile() { return dupeDatabase.file.open(kDupeFileName, platform::OpenMode::kReadWrite); }

// Expects the file just behind the header. On return i is the first free slot and the file stands
// at that slot, ready for numberNewAreas. With three names stored, the fourth read finds the free
// slot, i goes to 5 and back to 4, and the seek goes to 16 + 3 * 20 = 76. A full table leaves i at
// slots + 1.
void readNames(uint32_t& i) {
  DupeDatabase& db = dupeDatabase;
  const uint32_t slots = db.header.nameSlots;
  i = 1;
  if (slots == 0) return;
  bool wasFree = false;
  do {
    unsigned char raw[kDupeNameSize];
    readAvailable(raw, sizeof raw);
    const std::string tag = decodeDupeName(raw);
    wasFree = raw[0] == 0;
    if (!wasFree && i <= kMaxDupeArea) {
      // A name without a configured area still uses up its number, so an area that is removed and
      // added again gets its old one back.
      if (AreaRecord* area = findArea(tag)) area->dupeArea = static_cast<uint16_t>(i);
    }
    ++i;
  } while (i <= slots && !wasFree);
  if (wasFree) {
    --i;
    check(db.file.seek(nameTableOffset() + int64_t{i - 1} * kDupeNameSize),
          "reading VORLAN.DUP");
  }
}

// Writes where readNames left the file; each write moves on one record, which keeps the position
// in step with i. Areas that find the table full keep number 0.
void numberNewAreas(uint32_t i) {
  const uint32_t slots = std::min<uint32_t>(dupeDatabase.header.nameSlots, kMaxDupeArea);
  for (const auto& area : tables.areas) {
    if (area->dupeArea != 0) continue;
    if (i > slots) {
      platform::consoleWrite("*** Dupe-check area name table full ***");
      continue;
    }
    unsigned char raw[kDupeNameSize] = {};
    const size_t n = std::min(area->tag.size(), kDupeTagLength);
    raw[0] = static_cast<unsigned char>(n);
    std::memcpy(raw + 1, area->tag.data(), n);
    check(dupeDatabase.file.write(raw, sizeof raw), "writing VORLAN.DUP");
    area->dupeArea = static_cast<uint16_t>(i);
    ++i;
  }
}

void readTables() {
  DupeDatabase& db = dupeDatabase;
  const uint32_t b = db.header.bucketCount, n = db.header.entryCount;
  check(db.file.seek(indexOffset()), "reading VORLAN.DUP");
  std::vector<unsigned char> raw(size_t{b} * 2 + size_t{n} * kDupeEntrySize);
  readAvailable(raw.data(), raw.size());
  for (uint32_t c = 0; c < b; ++c) db.chainHeads[c] = load16(&raw[2 * c]);
  const unsigned char* p = raw.data() + size_t{b} * 2;
  // Entry e lies at (e - 1) * 6 behind the chain heads, since the file has no record for the
  // unused entry 0.
  for (uint32_t e = 1; e <= n; ++e, p += kDupeEntrySize) db.entries[e] = decodeDupeEntry(p);
}

void writeTables() {
  DupeDatabase& db = dupeDatabase;
  const uint32_t b = db.header.bucketCount, n = db.header.entryCount;
  // Kept from save to save: the tables are written whole every 100 entries.
  std::vector<unsigned char>& raw = db.tableBytes;
  raw.resize(size_t{b} * 2 + size_t{n} * kDupeEntrySize);
  for (uint32_t c = 0; c < b; ++c) store16(&raw[2 * c], db.chainHeads[c]);
  unsigned char* p = raw.data() + size_t{b} * 2;
  for (uint32_t e = 1; e <= n; ++e, p += kDupeEntrySize) {
    // Stored field by field, because a DupeEntry in memory is normally padded to 8 bytes while the
    // file record has 6.
    store32(p, db.entries[e].key);
    store16(p + 4, db.entries[e].link);
  }
  check(db.file.seek(indexOffset()), "writing VORLAN.DUP");
  check(db.file.write(raw.data(), raw.size()), "writing VORLAN.DUP");
}

void freeTables() {
  dupeDatabase.chainHeads.reset();
  dupeDatabase.entries.reset();
  // Assigning a new vector gives the memory back; clear() would keep the capacity.
  dupeDatabase.tableBytes = std::vector<unsigned char>();
}

}  // namespace

void encodeDupeHeader(const DupeHeader& h, unsigned char out[kDupeHeaderSize]) {
  store16(out + 0, h.version);
  store16(out + 2, h.nameSlots);
  store16(out + 4, h.nameSize);
  store16(out + 6, h.bucketCount);
  store32(out + 8, h.entryCount);
  store32(out + 12, h.nextEntry);
}

DupeHeader decodeDupeHeader(const unsigned char in[kDupeHeaderSize]) {
  DupeHeader h;
  h.version = load16(in + 0);
  h.nameSlots = load16(in + 2);
  h.nameSize = load16(in + 4);
  h.bucketCount = load16(in + 6);
  h.entryCount = load32(in + 8);
  h.nextEntry = load32(in + 12);
  return h;
}

// The name slot count is not compared, and any chain count but 0 passes, so a file with 2 slots
// and 16 chains is kept and used with those counts.
bool dupeHeaderUsable(const DupeHeader& h) {
  // bucketCount 0 would make every chain number 0xFFFF, outside the index.
  return h.version == kDupeVersion && h.entryCount == kDupeEntryCount && h.bucketCount != 0;
}

std::string decodeDupeName(const unsigned char in[kDupeNameSize]) {
  // The cap keeps a damaged length byte, say 200, from reading past the 20-byte record.
  const size_t n = std::min<size_t>(in[0], kDupeTagLength);
  return std::string(reinterpret_cast<const char*>(in + 1), n);
}

DupeEntry decodeDupeEntry(const unsigned char in[kDupeEntrySize]) {
  return DupeEntry{load32(in), load16(in + 4)};
}

// Saves nothing: entries added since the last save are lost, and settings such as savesDeferred
// and mayKeepAtStop return to their defaults.
void startDupeDatabase() {
  startMessageIds();
  dupeDatabase.file.close();
  freeTables();
  dupeDatabase = DupeDatabase{};
}

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kStorage, "dupe database", startDupeDatabase);
}  // namespace

void createDupeDatabase() {
  platform::consoleWrite("Creating duplicate database");
  platform::consoleLineEnd();
  platform::File f;
  check(f.open(kDupeFileName, platform::OpenMode::kCreate), "creating VORLAN.DUP");
  unsigned char header[kDupeHeaderSize];
  encodeDupeHeader(DupeHeader{}, header);
  check(f.write(header, sizeof header), "writing VORLAN.DUP");
  constexpr size_t kBody = size_t{kDupeNameSlots} * kDupeNameSize + size_t{kDupeBucketCount} * 2 +
                           size_t{kDupeEntryCount} * kDupeEntrySize;
  static const unsigned char zeros[512] = {};
  for (size_t done = 0; done < kBody; done += sizeof zeros) {
    // The body is 5100 + 4096 + 65520 = 74716 bytes, so after 145 full blocks the last write is
    // cut to 476.
    check(f.write(zeros, std::min(sizeof zeros, kBody - done)), "writing VORLAN.DUP");
  }
  check(f.close(), "closing VORLAN.DUP");
}

void loadDupeDatabase() {
  DupeDatabase& db = dupeDatabase;
  if (options.noDupeCheck || db.loaded) return;
  if (int e = openFile()) {
    // Only a missing file is created: one that is there but cannot be opened
    // for writing (read-only, no handles left) must never be truncated.
    if (e != platform::kFileNotFound) platform::ioStop(e, "opening VORLAN.DUP for writing");
    createDupeDatabase();
    if (openFile() != 0) return;
  }
  unsigned char raw[kDupeHeaderSize];
  readAvailable(raw, sizeof raw);
  db.header = decodeDupeHeader(raw);
  if (!dupeHeaderUsable(db.header)) {
    db.file.close();
    createDupeDatabase();
    check(openFile(), "opening VORLAN.DUP");
    readAvailable(raw, sizeof raw);
    db.header = decodeDupeHeader(raw);
  }
  // A slot number outside the ring would be written through on the next add.
  if (!validEntry(db.header.nextEntry)) db.header.nextEntry = 1;

  db.chainHeads.reset(static_cast<uint16_t*>(std::calloc(db.header.bucketCount, 2)));
  db.entries.reset(
      static_cast<DupeEntry*>(std::calloc(db.header.entryCount + 1, sizeof(DupeEntry))));
  if (!db.chainHeads || !db.entries) {
    freeTables();
    db.file.close();
    platform::consoleWrite("Unable to allocate memory for duplicate database!");
    return;
  }
  // The order matters: readNames continues from the end of the header and numberNewAreas from the
  // slot it stopped at, while readTables seeks for itself.
  uint32_t i = 1;
  readNames(i);
  numberNewAreas(i);
  readTables();
  db.savedNextEntry = db.header.nextEntry;
  db.insertCount = 0;
  db.loaded = true;
}

namespace {

void writeHeader() {
  unsigned char raw[kDupeHeaderSize];
  encodeDupeHeader(dupeDatabase.header, raw);
  check(dupeDatabase.file.seek(0), "writing VORLAN.DUP");
  check(dupeDatabase.file.write(raw, sizeof raw), "writing VORLAN.DUP");
}

}  // namespace

void saveDupeRing() {
  DupeDatabase& db = dupeDatabase;
  if (!db.loaded) return;
  // A save cut short between the two writes leaves the header's next entry
  // the further one: ahead of what the tables hold when entries were added,
  // so that the entries since a secured point are taken for added; still
  // ahead when entries were dropped (dropEntriesSince), so that the drop is
  // done again.
  const bool dropped = db.entriesDropped;
  if (!dropped) writeHeader();
  // The next entry number tells whether the tables changed. After a load at 1 and 100 additions it
  // is 101, so they are written; with nothing added only the header goes out.
  if (int64_t{db.header.nextEntry} != db.savedNextEntry) writeTables();
  if (dropped) writeHeader();
  db.entriesDropped = false;
  check(db.file.close(), "closing VORLAN.DUP");
  check(openFile(), "opening VORLAN.DUP");
  db.savedNextEntry = db.header.nextEntry;
  db.insertCount = 0;
}

void saveDupeDatabase() {
  if (!dupeDatabase.loaded) return;
  saveDupeRing();
  saveMessageIds();
}

// The tables are freed only after the save has read them, and loaded is cleared at the end, so a
// second call returns at once.
void closeDupeDatabase() {
  DupeDatabase& db = dupeDatabase;
  if (!db.loaded) return;
  saveDupeDatabase();
  closeMessageIds();
  freeTables();
  check(db.file.close(), "closing VORLAN.DUP");
  db.loaded = false;
}

}  // namespace vorlan
