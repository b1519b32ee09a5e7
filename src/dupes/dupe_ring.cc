// The message identities: CRC, chains over the ring, and the check itself.
#include <array>

#include "common/current_message.h"
#include "dupes/dupe_database.h"
#include "platform/exit.h"

namespace vorlan {
namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

}  // namespace

uint32_t messageCrc() {
  const CurrentMessageState& m = CurrentMessage;
  if (m.areaLineOffset == 0 || m.MessageBuffer == nullptr ||
      m.areaLineOffset >= m.bufferSize) {
    return 0;
  }
  uint32_t reg = 0xFFFFFFFFu;
  for (uint32_t i = 0; i <= m.areaLineOffset; ++i) {
    reg = kCrcTable[(reg ^ m.MessageBuffer[i]) & 0xFF] ^ (reg >> 8);
  }
  return reg == 0 ? 1 : reg;
}

uint32_t dupeKey(uint32_t crc, uint16_t area) {
  return (static_cast<uint32_t>(area & 0xFF) << 24) | (crc & 0xFFFFFFu);
}

uint16_t dupeChain(uint32_t crc) {
  return static_cast<uint16_t>(crc & (dupeDatabase.header.bucketCount - 1u));
}

// A damaged file may hold links outside the ring or chains that loop: a walk
// stops at the first such link, and after as many steps as the ring has
// entries, since a sound chain cannot be longer.
bool findEntry(uint32_t crc, uint16_t area) {
  DupeDatabase& db = dupeDatabase;
  const uint32_t key = dupeKey(crc, area);
  uint32_t e = db.chainHeads[dupeChain(crc)];
  for (uint32_t steps = 0; validEntry(e) && steps < db.header.entryCount; ++steps) {
    if (db.entries[e].key == key) return true;
    e = db.entries[e].link;
  }
  return false;
}

void unlinkOldest() {
  DupeDatabase& db = dupeDatabase;
  const uint32_t slot = db.header.nextEntry;
  DupeEntry& oldest = db.entries[slot];
  // Free is a key of 0. A recorded message always has its area number in the
  // top byte, and its 24 CRC bits may well be 0: taking such an entry as free
  // would leave it linked into its chain while the slot is reused.
  if (oldest.key == 0) return;
  uint16_t& head = db.chainHeads[oldest.key & (db.header.bucketCount - 1u)];
  if (head == slot) {
    head = 0;
  } else {
    uint32_t e = head;
    for (uint32_t steps = 0; validEntry(e) && steps < db.header.entryCount; ++steps) {
      if (db.entries[e].link == slot) {
        db.entries[e].link = 0;
        break;
      }
      e = db.entries[e].link;
    }
  }
  oldest.key = 0;
}

void addEntry(uint32_t crc, uint16_t area) {
  DupeDatabase& db = dupeDatabase;
  unlinkOldest();
  const uint32_t slot = db.header.nextEntry;
  uint16_t& head = db.chainHeads[dupeChain(crc)];
  db.entries[slot].key = dupeKey(crc, area);
  db.entries[slot].link = head;
  head = static_cast<uint16_t>(slot);
  db.header.nextEntry = slot + 1 > db.header.entryCount ? 1 : slot + 1;
  if (db.header.nextEntry == db.savedNextEntry) db.savedNextEntry = -1;
  if (db.insertCount < 0xFFFF) ++db.insertCount;
  if (dupeSaveDue() && !db.savesDeferred) saveDupeDatabase();
}

bool dupeSaveDue() { return dupeDatabase.loaded && dupeDatabase.insertCount >= 100; }

bool checkDuplicate(uint16_t area) {
  if (area == 0 || !dupeDatabase.loaded) return false;
  const uint32_t crc = messageCrc();
  if (crc == 0) return false;
  const bool found = findEntry(crc, area);
  if (!found) {
    const uint32_t slot = dupeDatabase.header.nextEntry;
    addEntry(crc, area);
    dupeDatabase.heldEntry = slot;
  }
  return found;
}

void confirmDupeEntry() { dupeDatabase.heldEntry = 0; }

namespace {

// The held entry is the newest, at the head of its chain.
void dropHeldEntry() {
  DupeDatabase& db = dupeDatabase;
  const uint32_t slot = db.heldEntry;
  if (slot == 0) return;
  db.heldEntry = 0;
  for (uint32_t c = 0; c < db.header.bucketCount; ++c) {
    if (db.chainHeads[c] != slot) continue;
    db.chainHeads[c] = db.entries[slot].link;
    db.entries[slot] = DupeEntry{};
    db.header.nextEntry = slot;
    db.savedNextEntry = -1;  // the tables changed: written whatever nextEntry says
    return;
  }
}

void saveAtStop() {
  if (!dupeDatabase.loaded) return;
  if (dupeDatabase.mayKeepAtStop != nullptr && !dupeDatabase.mayKeepAtStop()) return;
  dropHeldEntry();
  saveDupeDatabase();
}

}  // namespace

void installDupeStopRoutine() { platform::installExitRoutine(saveAtStop); }

}  // namespace vorlan
