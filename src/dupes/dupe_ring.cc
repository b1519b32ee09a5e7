// The message identities: CRC, chains over the ring, and the check itself.
#include <array>

#include "common/current_message.h"
#include "dupes/dupe_database.h"
#include "dupes/message_id_record.h"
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

uint32_t crc32Update(uint32_t reg, const unsigned char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) reg = kCrcTable[(reg ^ bytes[i]) & 0xFF] ^ (reg >> 8);
  return reg;
}

uint32_t messageCrc() {
  const CurrentMessageState& m = CurrentMessage;
  if (m.areaLineOffset == 0 || m.MessageBuffer == nullptr ||
      m.areaLineOffset >= m.bufferSize) {
    return 0;
  }
  const uint32_t reg = crc32Update(0xFFFFFFFFu, m.MessageBuffer, uint32_t{m.areaLineOffset} + 1);
  return reg == 0 ? 1 : reg;
}

uint32_t dupeKey(uint32_t crc, uint16_t area) {
  return (static_cast<uint32_t>(area & 0xFF) << 24) | (crc & 0xFFFFFFu);
}

uint16_t dupeChain(uint32_t crc) {
  return static_cast<uint16_t>(crc & (dupeDatabase.header.bucketCount - 1u));
}

namespace {

// Walks the chain of crc for entries with the key of (crc, area); true at the
// first that `same` accepts. A damaged file may hold links outside the ring or
// chains that loop: a walk stops at the first such link, and after as many
// steps as the ring has entries, since a sound chain cannot be longer.
template <typename Same>
bool findMatching(uint32_t crc, uint16_t area, Same&& same) {
  DupeDatabase& db = dupeDatabase;
  const uint32_t key = dupeKey(crc, area);
  uint32_t e = db.chainHeads[dupeChain(crc)];
  for (uint32_t steps = 0; validEntry(e) && steps < db.header.entryCount; ++steps) {
    if (db.entries[e].key == key && same(e, key)) return true;
    e = db.entries[e].link;
  }
  return false;
}

}  // namespace

bool findEntry(uint32_t crc, uint16_t area) {
  return findMatching(crc, area, [](uint32_t, uint32_t) { return true; });
}

bool findConfirmedEntry(uint32_t crc, uint16_t area, uint32_t msgid) {
  return findMatching(crc, area, [msgid](uint32_t e, uint32_t key) {
    return mayBeSameMessage(e, key, msgid);
  });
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
  // A look-alike (same header strings, another MSGID) is no duplicate: it
  // gets an entry of its own, with the same key, and its MSGID beside it.
  const uint32_t msgid = messageIdHash();
  const bool found = findConfirmedEntry(crc, area, msgid);
  if (!found) {
    const uint32_t slot = dupeDatabase.header.nextEntry;
    recordMessageId(slot, dupeKey(crc, area), msgid);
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

}  // namespace

uint32_t entriesSince(uint32_t slot) {
  const DupeDatabase& db = dupeDatabase;
  const uint32_t n = db.header.entryCount;
  if (!db.loaded || !validEntry(slot) || !validEntry(db.header.nextEntry)) return n;
  return (db.header.nextEntry + n - slot) % n;
}

void dropEntriesSince(uint32_t slot) {
  DupeDatabase& db = dupeDatabase;
  if (entriesSince(slot) >= db.header.entryCount) return;
  // Newest first, so that each is at the head of its chain; a slot that is
  // not (a save cut short left an older entry there) stays as it is.
  while (db.header.nextEntry != slot) {
    const uint32_t newest = db.header.nextEntry == 1 ? db.header.entryCount : db.header.nextEntry - 1;
    DupeEntry& e = db.entries[newest];
    uint16_t& head = db.chainHeads[e.key & (db.header.bucketCount - 1u)];
    if (e.key != 0 && head == newest) {
      head = e.link;
      e = DupeEntry{};
    }
    db.header.nextEntry = newest;
  }
  db.savedNextEntry = -1;  // the tables changed: written whatever nextEntry says
  db.entriesDropped = true;
}

void putBackEntry(uint32_t slot, DupeEntry old) {
  DupeDatabase& db = dupeDatabase;
  if (!validEntry(slot)) return;
  if (old.key != 0) {
    // The replacing cut the link to it from the newest entry of its chain
    // that stayed (unlinkOldest); one put back already may link to it.
    uint16_t& head = db.chainHeads[old.key & (db.header.bucketCount - 1u)];
    if (head == 0) {
      head = static_cast<uint16_t>(slot);
    } else {
      uint32_t e = head;
      for (uint32_t steps = 0; validEntry(e) && steps < db.header.entryCount; ++steps) {
        if (e == slot || db.entries[e].link == slot) break;
        if (db.entries[e].link == 0) {
          db.entries[e].link = static_cast<uint16_t>(slot);
          break;
        }
        e = db.entries[e].link;
      }
    }
  }
  db.entries[slot] = old;
  db.savedNextEntry = -1;  // the tables changed: written whatever nextEntry says
}

uint32_t dupeRingCheck() {
  const DupeDatabase& db = dupeDatabase;
  if (!db.loaded) return 0;
  unsigned char b[6];
  auto mix = [&b](uint32_t reg, uint32_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    return crc32Update(reg, b, n);
  };
  uint32_t reg = mix(0xFFFFFFFFu, db.header.nextEntry, 4);
  for (uint32_t c = 0; c < db.header.bucketCount; ++c) reg = mix(reg, db.chainHeads[c], 2);
  for (uint32_t e = 1; e <= db.header.entryCount; ++e) {
    reg = mix(reg, db.entries[e].key, 4);
    reg = mix(reg, db.entries[e].link, 2);
  }
  return reg ^ 0xFFFFFFFFu;
}

namespace {

void saveAtStop() {
  if (!dupeDatabase.loaded) return;
  if (dupeDatabase.mayKeepAtStop != nullptr && !dupeDatabase.mayKeepAtStop()) return;
  dropHeldEntry();
  saveDupeDatabase();
}

}  // namespace

void installDupeStopRoutine() { platform::installExitRoutine(saveAtStop); }

}  // namespace vorlan
