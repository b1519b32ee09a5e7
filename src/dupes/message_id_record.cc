/*
 * Keeps a table in step with the dupe ring, indexed by the same slot numbers and held in the
 * shared messageIds. Loading sizes it from the ring's entry count, so the ring has to be loaded
 * first; until then lookups accept a hit and recording does nothing. During a check, messageIdHash
 * reduces the current message to one number, mayBeSameMessage weighs it against the record of a
 * slot the chain walk hit, and recordMessageId stores it for a new entry. A save encodes the whole
 * table, and only if a record was set since the last successful one.
 */
#include "dupes/message_id_record.h"

#include <cstring>
#include <string_view>

#include "common/current_message.h"
#include "dupes/dupe_database.h"
#include "formats/little_endian.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/module_state.h"

namespace vorlan {

MessageIdState messageIds;

namespace {

constexpr char kSignature[4] = {'V', 'M', 'I', 'D'};
constexpr std::string_view kMsgIdKludge = "\x01MSGID:";

// FNV-1a over the records' 32-bit words: it only has to tell a file cut
// short or torn by a crash from a whole one, and a save must stay cheap.
uint32_t recordsCheck(const unsigned char* p, size_t n) {
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i + 4 <= n; i += 4) h = (h ^ load32(p + i)) * 0x01000193u;
  return h;
}

// Empty lines count too, so a blank line between kludges does not end the search for the MSGID.
bool isKludgeArea(const std::string& line) {
  return line.empty() || line[0] == '\x01' || line.compare(0, 5, "AREA:") == 0;
}

}  // namespace

void startMessageIds() { messageIds = MessageIdState(); }

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kStorage, "message ids", startMessageIds);
}  // namespace

std::string encodeMessageIds(const std::vector<MessageIdRecord>& records) {
  // Element 0 is unused and not written: a vector of 3 gives n = 2 and a file of 16 + 2 * 8 = 32
  // bytes.
  const uint32_t n = records.empty() ? 0 : static_cast<uint32_t>(records.size() - 1);
  std::string out(kMessageIdHeaderSize + size_t{n} * kMessageIdRecordSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  unsigned char* r = p + kMessageIdHeaderSize;
  for (uint32_t e = 1; e <= n; ++e, r += kMessageIdRecordSize) {
    store32(r, records[e].key);
    store32(r + 4, records[e].msgid);
  }
  std::memcpy(p, kSignature, sizeof kSignature);
  store16(p + 4, kMessageIdVersion);
  store16(p + 6, kMessageIdRecordSize);
  store32(p + 8, n);
  // Computed from the bytes already in out, so the records must be stored before this.
  store32(p + 12, recordsCheck(p + kMessageIdHeaderSize, size_t{n} * kMessageIdRecordSize));
  return out;
}

bool decodeMessageIds(const std::string& bytes, uint32_t entryCount,
                      std::vector<MessageIdRecord>& records) {
  // Done before any test, so that a false return still leaves entryCount + 1 empty records to
  // index.
  records.assign(size_t{entryCount} + 1, MessageIdRecord());
  const size_t body = size_t{entryCount} * kMessageIdRecordSize;
  // The exact size comes first: it keeps the header and record reads below within bytes.
  if (bytes.size() != kMessageIdHeaderSize + body) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (std::memcmp(p, kSignature, sizeof kSignature) != 0 || load16(p + 4) != kMessageIdVersion ||
      load16(p + 6) != kMessageIdRecordSize || load32(p + 8) != entryCount ||
      load32(p + 12) != recordsCheck(p + kMessageIdHeaderSize, body)) {
    return false;
  }
  const unsigned char* r = p + kMessageIdHeaderSize;
  for (uint32_t e = 1; e <= entryCount; ++e, r += kMessageIdRecordSize) {
    records[e] = MessageIdRecord{load32(r), load32(r + 4)};
  }
  return true;
}

void loadMessageIds() {
  MessageIdState& ids = messageIds;
  ids = MessageIdState();
  if (!dupeDatabase.loaded) return;
  std::string bytes;
  // Missing or unreadable is the same as empty: the ring alone decides.
  if (platform::readWholeFile(kMessageIdFileName, &bytes) != 0) bytes.clear();
  // The result can be ignored: after a failure the records are empty but full in number, ready to
  // be filled by new entries.
  decodeMessageIds(bytes, dupeDatabase.header.entryCount, ids.records);
  ids.loaded = true;
}

void saveMessageIds() {
  MessageIdState& ids = messageIds;
  if (!ids.loaded || !ids.changed) return;
  const std::string bytes = encodeMessageIds(ids.records);
  platform::File f;
  int e = f.open(kMessageIdTempName, platform::OpenMode::kCreate);
  if (e == 0) e = f.write(bytes);
  // Closes even after a failed write, and keeps the earlier error; a close that fails also
  // prevents the replacing.
  if (const int closed = f.close(); e == 0) e = closed;
  if (e == 0) e = platform::replaceFile(kMessageIdTempName, kMessageIdFileName);
  if (e != 0) {
    // Unlike VORLAN.DUP, which is rewritten in place, this file needs room
    // for a new copy. Without it the old file stays, whose out-of-date
    // records only leave the ring to decide alone: no reason to stop the
    // mail. The records are written with the next save.
    platform::deleteFile(kMessageIdTempName);
    platform::consoleWrite("*** VORLAN.MID not saved (error " + std::to_string(e) + ") ***");
    platform::consoleLineEnd();
    return;
  }
  ids.changed = false;
}

void closeMessageIds() {
  saveMessageIds();
  messageIds = MessageIdState();
}

uint32_t messageIdHash() {
  const CurrentMessageState& m = CurrentMessage;
  const uint32_t end = messageTextEnd();
  // Also keeps the unsigned length in the next statement from wrapping.
  if (m.subjectOffset >= end) return 0;
  const void* nul = std::memchr(m.MessageBuffer + m.subjectOffset, 0, end - m.subjectOffset);
  if (nul == nullptr) return 0;
  uint16_t position =
      static_cast<uint16_t>(static_cast<const unsigned char*>(nul) - m.MessageBuffer + 1);
  std::string line;
  while (!readLine(position, line) && isKludgeArea(line)) {
    if (line.compare(0, kMsgIdKludge.size(), kMsgIdKludge) != 0) continue;
    const size_t first = line.find_first_not_of(' ', kMsgIdKludge.size());
    if (first == std::string::npos) return 0;
    const size_t last = line.find_last_not_of(' ');
    // Covers first to last inclusive: with "AB" at 8 and 9 between blanks, 9 + 1 - 8 = 2 bytes.
    const uint32_t crc = ~crc32Update(0xFFFFFFFFu,
                                      reinterpret_cast<const unsigned char*>(line.data()) + first,
                                      last + 1 - first);
    // 0 is reserved for no MSGID, so a real CRC of 0 becomes 1.
    return crc == 0 ? 1 : crc;
  }
  return 0;
}

bool mayBeSameMessage(uint32_t entry, uint32_t key, uint32_t msgid) {
  const MessageIdState& ids = messageIds;
  if (!ids.loaded || entry >= ids.records.size()) return true;
  const MessageIdRecord& r = ids.records[entry];
  // A record under another key belongs to an earlier use of the slot and proves nothing.
  if (r.key != key || r.msgid == 0 || msgid == 0) return true;
  return r.msgid == msgid;
}

// checkDuplicate calls this before addEntry, which may save at once; the record is then already in
// the table.
void recordMessageId(uint32_t entry, uint32_t key, uint32_t msgid) {
  MessageIdState& ids = messageIds;
  if (!ids.loaded || entry >= ids.records.size()) return;
  ids.records[entry] = MessageIdRecord{key, msgid};
  ids.changed = true;
}

}  // namespace vorlan
