// A Hudson base as the packer finds it: the raw header and index files, the
// facts of every message it decides on, the lists of header slots that BBS
// programs keep beside it, and the damage found. The text stays on disk: it
// is copied block by block when the new base is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/hudson_records.h"

namespace vorlan::pack {

// A day count for comparing post dates: days since 1 March of year 0.
constexpr int32_t kUnknownDay = INT32_MIN;
int32_t dayNumber(int year, int month, int day);
// The header's "MM-DD-YY" (years 80..99 are 19xx, 00..79 20xx), or kUnknownDay.
int32_t postedDay(const std::string& postDate);

struct MessageFacts {
  uint32_t record = 0;  // header record in MSGHDR.BBS
  int16_t number = 0;
  uint8_t board = 0;
  uint8_t attributes = 0;
  uint8_t netAttributes = 0;
  uint16_t startBlock = 0;
  uint16_t blockCount = 0;  // as far as MSGTXT.BBS holds them, after a repair
  int32_t posted = kUnknownDay;
  bool listed = false;  // in ECHOMAIL.BBS or NETMAIL.BBS: waiting for the mail program
  bool deleted() const { return (attributes & kAttrDeleted) != 0; }
  // Entered here and not yet sent out: never purged.
  bool waiting() const;
};

// ECHOMAIL.BBS or NETMAIL.BBS: 16-bit header slots (0-based records of MSGHDR.BBS).
struct SlotList {
  const char* name = "";
  bool present = false;
  std::vector<uint16_t> slots;
};

// The spelling of the base's files: the existing set's case, upper for a new one.
struct BaseNames {
  bool lowerCase = false;
  std::string spell(const char* upperName) const;
};

struct BaseImage {
  std::string dir;  // QUICKBBSPATH: a prefix, "" for the current directory
  BaseNames names;
  bool anyFile = false;  // at least one of the five files exists
  std::string info, headers, index, toIndex;  // whole files
  uint32_t textBlocks = 0;                    // whole records of MSGTXT.BBS
  bool hasLastRead = false;
  std::string lastRead;  // LASTREAD.BBS: per user, 200 words of last-read numbers
  SlotList echomail{"ECHOMAIL.BBS", false, {}}, netmail{"NETMAIL.BBS", false, {}};
  std::vector<MessageFacts> messages;  // whole headers, in record order
  MessageInfo infoRecord;
  std::vector<std::string> problems;  // damage: the base is refused unless repaired
  std::vector<std::string> notes;     // oddities the pack mends without being asked
};

constexpr size_t kLastReadRecordSize = 2 * kBoardCount;

// Reads and checks the base in dir, whose set is spelt in lower case when
// lowerCase. Returns a DOS error when a file that exists cannot be read.
int readBaseImage(const std::string& dir, bool lowerCase, BaseImage& image);

}  // namespace vorlan::pack
