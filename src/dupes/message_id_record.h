// VORLAN.MID: beside each entry of the VORLAN.DUP ring, the MSGID of the
// message that made it. The ring keeps only 24 bits of a CRC over the header
// strings, so two different messages of one area with the same date, names
// and subject share a key; a hit on the ring is a duplicate only when the
// MSGIDs do not tell the messages apart.
//
// File layout (little-endian), N = the ring's entry count:
//   0  4  "VMID"
//   4  2  version 1
//   6  2  record size 8
//   8  4  N
//  12  4  check of the N records: FNV-1a (32-bit) over their 32-bit words
//  16  N records: 4 the ring key of the entry when it was recorded,
//                 4 CRC-32 of its MSGID text (0 = it had none)
// Record i belongs to ring slot i. The file is always written whole under a
// temporary name and renamed over the old one, so a crash leaves the old file
// or the new one. A record counts only while its key is the one its ring slot
// holds: a missing, damaged or out-of-date file (a crash between the saves of
// the two files, a VORLAN.DUP made anew) only brings back the plain ring rule
// for the entries it no longer matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlan {

constexpr const char* kMessageIdFileName = "VORLAN.MID";
constexpr const char* kMessageIdTempName = "VORLAN.MI$";
constexpr size_t kMessageIdHeaderSize = 16;
constexpr size_t kMessageIdRecordSize = 8;
constexpr uint16_t kMessageIdVersion = 1;

struct MessageIdRecord {
  uint32_t key = 0;    // the ring key it was recorded with
  uint32_t msgid = 0;  // messageIdHash of the message; 0 = none
};

struct MessageIdState {
  bool loaded = false;
  bool changed = false;                  // records changed since the last save
  std::vector<MessageIdRecord> records;  // [1..entryCount]; [0] unused
};

extern MessageIdState messageIds;

void startMessageIds();  // module start-up: not loaded
// After loadDupeDatabase, in VORLAN only; nothing when the ring is not loaded.
void loadMessageIds();
// Writes the file when records changed; called with every save of the ring.
// A failure (no room for the new copy) is shown on the console and the run
// goes on: the old file stays, and the next save tries again.
void saveMessageIds();
void closeMessageIds();

// CRC-32 of the MSGID text of CurrentMessage (the ^AMSGID: line among the
// kludge lines at the top of its text, blanks around it dropped); 0 when it
// has none.
uint32_t messageIdHash();
// False only when the record of ring slot `entry` shows that the message
// with `msgid` is another one than the message recorded there under `key`.
bool mayBeSameMessage(uint32_t entry, uint32_t key, uint32_t msgid);
void recordMessageId(uint32_t entry, uint32_t key, uint32_t msgid);

std::string encodeMessageIds(const std::vector<MessageIdRecord>& records);
// The records of a file's bytes for a ring of `entryCount`; false (and all
// records empty) for anything that is not such a file, whole and unchanged.
bool decodeMessageIds(const std::string& bytes, uint32_t entryCount,
                      std::vector<MessageIdRecord>& records);

}  // namespace vorlan
