// VORLAN.DUP: the identities of the last 10920 echomail messages.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace vorlan {

constexpr const char* kDupeFileName = "VORLAN.DUP";
constexpr uint16_t kDupeVersion = 1;
constexpr uint16_t kDupeNameSlots = 255;
constexpr uint16_t kDupeNameSize = 20;
constexpr uint16_t kDupeBucketCount = 2048;
constexpr uint32_t kDupeEntryCount = 10920;
constexpr size_t kDupeHeaderSize = 16;
constexpr size_t kDupeEntrySize = 6;
constexpr size_t kDupeTagLength = 19;
// The key keeps 8 bits of area number.
constexpr uint16_t kMaxDupeArea = 255;

struct DupeHeader {
  uint16_t version = kDupeVersion;
  uint16_t nameSlots = kDupeNameSlots;
  uint16_t nameSize = kDupeNameSize;
  uint16_t bucketCount = kDupeBucketCount;
  uint32_t entryCount = kDupeEntryCount;
  uint32_t nextEntry = 1;
};

struct DupeEntry {
  uint32_t key = 0;   // 0 = free slot
  uint16_t link = 0;  // next older entry of the chain, 0 = end
};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

struct DupeDatabase {
  bool loaded = false;
  DupeHeader header;
  // The tables come from the C heap so that running out of memory is an
  // answer the load can report, not the end of the program.
  std::unique_ptr<uint16_t[], FreeDeleter> chainHeads;  // bucketCount words
  std::unique_ptr<DupeEntry[], FreeDeleter> entries;    // [1..entryCount]; [0] unused
  int64_t savedNextEntry = -1;
  uint16_t insertCount = 0;
  // Left to the caller, which saves once what the new entries stand for is
  // safe on disk (saveDue tells when); otherwise every 100th entry saves.
  bool savesDeferred = false;
  // Asked at a stop before the entries are saved: false when what they
  // stand for could not be made safe on disk, and then the file stays as it
  // was, so that the next run handles those messages again.
  bool (*mayKeepAtStop)() = nullptr;
  // The entry checkDuplicate added for the message in hand, until the
  // message is stored and forwarded (confirmDupeEntry); 0 when none.
  uint32_t heldEntry = 0;
  // dropEntriesSince moved the next entry back: the next save writes the
  // tables before the header.
  bool entriesDropped = false;
  std::vector<unsigned char> tableBytes;  // the tables as last written
  platform::File file;
};

extern DupeDatabase dupeDatabase;

void startDupeDatabase();  // module start-up: not loaded
void loadDupeDatabase();
bool checkDuplicate(uint16_t area);
void saveDupeDatabase();
// VORLAN.DUP alone; VORLAN.MID waits for the next saveDupeDatabase. For a
// caller that takes the ring back to its last full save after a kill, where
// the two files agree.
void saveDupeRing();
void closeDupeDatabase();
// 100 entries or more were added since the last save.
bool dupeSaveDue();
// The message checkDuplicate last let through has been stored and forwarded.
void confirmDupeEntry();
// For a run that stops on a failed file operation: the entries of the
// messages it handled are saved, so that its next run does not store them
// again; the message in hand, not handled to the end, is taken out again so
// that the next run tosses it in full.
void installDupeStopRoutine();
// The entries added since `slot` was the next: entryCount when that cannot
// be told (no ring loaded, a slot outside it).
uint32_t entriesSince(uint32_t slot);
// Takes them out again, as if they had never been added (the oldest ones
// they replaced stay gone); saving is the caller's.
void dropEntriesSince(uint32_t slot);
// After dropEntriesSince: puts back what `slot` held before an added entry
// replaced it, linked where it was. The youngest first (the highest slot
// after the point first), so that each finds its newer neighbours in place.
void putBackEntry(uint32_t slot, DupeEntry old);
// A check value over the next entry, the chain heads and the entries as they
// are in memory: equal values are, but for chance, the same ring.
uint32_t dupeRingCheck();

// The parts below are shared with the dupe file checker and with tests.
void createDupeDatabase();
uint32_t messageCrc();
uint32_t dupeKey(uint32_t crc, uint16_t area);
uint16_t dupeChain(uint32_t crc);
bool findEntry(uint32_t crc, uint16_t area);
// findEntry, passing over entries whose VORLAN.MID record shows another
// message (messageIdHash `msgid`).
bool findConfirmedEntry(uint32_t crc, uint16_t area, uint32_t msgid);
// The reflected CRC-32 register after `bytes`, without a final complement.
uint32_t crc32Update(uint32_t reg, const unsigned char* bytes, size_t n);
void addEntry(uint32_t crc, uint16_t area);
void unlinkOldest();
// An entry number that lies inside the ring.
inline bool validEntry(uint32_t e) { return e >= 1 && e <= dupeDatabase.header.entryCount; }

void encodeDupeHeader(const DupeHeader& h, unsigned char out[kDupeHeaderSize]);
DupeHeader decodeDupeHeader(const unsigned char in[kDupeHeaderSize]);
// A header the loader keeps; any other file is replaced by a fresh one.
bool dupeHeaderUsable(const DupeHeader& h);
// An area name record (String[19]); "" for a free record.
std::string decodeDupeName(const unsigned char in[kDupeNameSize]);
DupeEntry decodeDupeEntry(const unsigned char in[kDupeEntrySize]);

}  // namespace vorlan
