/*
 * Loads the files of one message base from a directory into a BaseImage and cross-checks them.
 * Headers are decoded first into one fact record each, then the two slot lists mark the messages
 * they name, and last the counters in MSGINFO.BBS are compared with what the headers hold; each
 * step relies on the one before. An inconsistency never stops the load: it becomes a line in
 * problems, or in notes where it does no harm, and only a failed file operation gives a nonzero
 * return.
 */
#include "pack/base_image.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "formats/little_endian.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/path.h"

namespace vorlan::pack {
namespace {

const unsigned char* at(const std::string& data, size_t offset) {
  return reinterpret_cast<const unsigned char*>(data.data()) + offset;
}

// Missing is an empty file here; what that means is for the checks to say.
int readIfPresent(const std::string& name, std::string& data, bool* present) {
  data.clear();
  const int e = platform::readWholeFile(name, &data);
  *present = e == platform::kOk;
  // A missing file or directory returns success with empty data and *present false, so the size
  // checks later see 0 bytes. Other errors go back to the caller.
  if (e == platform::kFileNotFound || e == platform::kPathNotFound) return platform::kOk;
  return e;
}

// Every value travels as a long, so a format may hold only %ld, at most three of them. Names are
// joined on by the caller.
std::string text(const char* format, long a, long b = 0, long c = 0) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// Appends to list.slots, so it counts on the list being fresh. `raw` is only scratch space,
// emptied on each read. At most 32768 words are taken, however long the file is.
int readSlots(const std::string& dir, const BaseNames& names, SlotList& list, std::string& raw) {
  bool present = false;
  if (int e = readIfPresent(dir + names.spell(list.name), raw, &present)) return e;
  list.present = present;
  // As the export scan reads it: whole words, an odd last byte ignored.
  for (size_t i = 0; i + 1 < raw.size() && i / 2 < 0x8000; i += 2) list.slots.push_back(load16(at(raw, i)));
  return platform::kOk;
}

// Only reports. The record counts are found by rounding division, so the torn tail is never
// decoded.
void checkTorn(BaseImage& im, const std::string& data, size_t recordSize, const char* name) {
  if (data.size() % recordSize != 0) {
    im.problems.push_back(std::string(name) + text(" ends in a torn record: %ld bytes, %ld of them past the last whole record",
                                                   static_cast<long>(data.size()),
                                                   static_cast<long>(data.size() % recordSize)));
  }
}

// Record r of MSGHDR.BBS, MSGIDX.BBS and MSGTOIDX.BBS describes the same message, and the header
// is taken as the truth. When the counts differ, the r < indexCount and r < toCount tests below
// keep the shorter file from being read past its end.
void checkHeaders(BaseImage& im, size_t headerCount) {
  const size_t indexCount = im.index.size() / kMessageIndexSize;
  const size_t toCount = im.toIndex.size() / kToIndexSize;
  if (indexCount != headerCount || toCount != headerCount) {
    im.problems.push_back(text("parallel files out of step: %ld headers in MSGHDR.BBS, %ld records in MSGIDX.BBS, %ld in MSGTOIDX.BBS",
                               static_cast<long>(headerCount), static_cast<long>(indexCount),
                               static_cast<long>(toCount)));
  }
  std::set<int> numbers;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (size_t r = 0; r < headerCount; ++r) {
    const MessageHeader h = decodeMessageHeader(at(im.headers, r * kMessageHeaderSize));
    MessageFacts m;
    m.record = static_cast<uint32_t>(r);
    m.number = h.messageNumber;
    m.board = h.board;
    m.attributes = h.messageAttributes;
    m.netAttributes = h.netAttributes;
    m.startBlock = h.startBlock;
    m.blockCount = h.blockCount;
    m.posted = postedDay(h.postDate);
    const long rec = static_cast<long>(r);
    // A number below 1 does not enter the set, so it is reported once and not also as a duplicate.
    if (m.number < 1) im.problems.push_back(text("header %ld: message number %ld", rec, m.number));
    else if (!numbers.insert(m.number).second) im.problems.push_back(text("header %ld: message number %ld taken twice", rec, m.number));
    if (m.board < 1 || m.board > kBoardCount) im.problems.push_back(text("header %ld: board %ld", rec, m.board));
    if (r < indexCount) {
      const MessageIndexEntry e = decodeMessageIndex(at(im.index, r * kMessageIndexSize));
      if (e.messageNumber != m.number || e.board != m.board) {
        im.problems.push_back(text("header %ld: MSGIDX.BBS says message %ld on board %ld", rec, e.messageNumber, e.board));
      }
    }
    if (r < toCount && decodeToIndex(at(im.toIndex, r * kToIndexSize)).toName != h.toName) {
      im.problems.push_back(text("header %ld: MSGTOIDX.BBS names another addressee", rec));
    }
    const uint32_t end = uint32_t{m.startBlock} + m.blockCount;
    if (m.blockCount > 0 && end > im.textBlocks) {
      im.problems.push_back(text("header %ld: text blocks %ld to %ld lie past the end of MSGTXT.BBS", rec,
                                 m.startBlock, static_cast<long>(end) - 1));
      // Cut to the blocks that exist, so later users of the range stay within the text. With 100
      // text blocks, start 98 and count 5 leaves 2; start 120 leaves 0.
      m.blockCount = static_cast<uint16_t>(m.startBlock >= im.textBlocks ? 0 : im.textBlocks - m.startBlock);
    }
    if (m.blockCount > 0) ranges.emplace_back(m.startBlock, uint32_t{m.startBlock} + m.blockCount);
    // Pushed for every header, deleted or faulty ones too: the position in messages must equal the
    // record number, as the slot lists index by it.
    im.messages.push_back(m);
  }
  std::sort(ranges.begin(), ranges.end());
  // Comparing neighbours is enough to notice any overlap: after sorting, a range that overlaps a
  // later one also overlaps the next. For 0-10, 2-3 and 5-6 (ends exclusive) the report names
  // block 2.
  for (size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].first < ranges[i - 1].second) {
      im.problems.push_back(text("two messages share text block %ld", static_cast<long>(ranges[i].first)));
    }
  }
}

void checkInfo(BaseImage& im) {
  // A missing MSGINFO.BBS arrives as 0 bytes and is reported here too; infoRecord then keeps its
  // initial state.
  if (im.info.size() != kMessageInfoSize) {
    im.problems.push_back(text("MSGINFO.BBS holds %ld bytes, not the one record of 406", static_cast<long>(im.info.size())));
    return;
  }
  im.infoRecord = decodeMessageInfo(at(im.info, 0));
  const MessageInfo& info = im.infoRecord;
  long live = 0, lowest = 0, highest = 0;
  std::map<int, long> onBoard;
  for (const MessageFacts& m : im.messages) {
    // Taken before deleted messages are skipped, since their numbers are still in the headers.
    // With message 3 live and 9 deleted, highest is 9, lowest 3 and live 1.
    highest = std::max<long>(highest, m.number);
    if (m.deleted()) continue;
    ++live;
    ++onBoard[m.board];
    if (lowest == 0 || m.number < lowest) lowest = m.number;
  }
  if (info.totalMessages != live) {
    im.problems.push_back(text("MSGINFO.BBS counts %ld messages, the headers hold %ld", info.totalMessages, live));
  }
  for (int b = 1; b <= kBoardCount; ++b) {
    const long counted = info.boardMessages[static_cast<size_t>(b - 1)];
    const long held = onBoard.count(b) ? onBoard[b] : 0;
    if (counted != held) im.problems.push_back(text("MSGINFO.BBS counts %ld messages on board %ld, it holds %ld", counted, b, held));
  }
  if (info.highMessage < highest) {
    im.problems.push_back(text("MSGINFO.BBS gives %ld as the highest number, a header has %ld", info.highMessage, highest));
  }
  // Editors leave lowMessage at 0 while messages exist: that misleads no one.
  if (info.lowMessage != 0 && lowest != 0 && info.lowMessage > lowest) {
    im.notes.push_back(text("MSGINFO.BBS gives %ld as the lowest number, message %ld exists", info.lowMessage, lowest));
  }
}

// Needs messages filled by checkHeaders. Order and repeats are kept: with 10 headers, slots 3, 12,
// 3 become 3, 3 and a note about 12.
void markListed(BaseImage& im, SlotList& list) {
  std::vector<uint16_t> kept;
  for (uint16_t slot : list.slots) {
    if (slot < im.messages.size()) {
      im.messages[slot].listed = true;
      kept.push_back(slot);
    } else {
      im.notes.push_back(std::string(list.name) + text(" lists header %ld, past the last one: dropped", slot));
    }
  }
  list.slots = kept;
}

}  // namespace

int32_t dayNumber(int year, int month, int day) {
  // Days from 1 March of year 0, so that the leap day is the last of a year.
  const int y = month <= 2 ? year - 1 : year;
  const int m = month <= 2 ? month + 9 : month - 3;
  // (153 * m + 2) / 5 is the number of days before month m, March being 0: 31 for April, 61 for
  // May. So 29 February 2000 gives 730484 and 1 March 2000 gives 730485.
  return 365 * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day - 1;
}

// Takes month-day-year with two digits each, a blank allowed for the tens; anything else is
// kUnknownDay.
int32_t postedDay(const std::string& postDate) {
  if (postDate.size() != 8 || postDate[2] != '-' || postDate[5] != '-') return kUnknownDay;
  int v[3];
  for (int i = 0; i < 3; ++i) {
    const char a = postDate[i * 3], b = postDate[i * 3 + 1];
    if (!((a == ' ' || (a >= '0' && a <= '9')) && b >= '0' && b <= '9')) return kUnknownDay;
    v[i] = (a == ' ' ? 0 : a - '0') * 10 + (b - '0');
  }
  if (v[0] < 1 || v[0] > 12 || v[1] < 1 || v[1] > 31) return kUnknownDay;
  // Years 80 to 99 fall in 1980 to 1999, 00 to 79 in 2000 to 2079.
  return dayNumber(v[2] >= 80 ? 1900 + v[2] : 2000 + v[2], v[0], v[1]);
}

// Deletion outweighs a listing. An unlisted message waits only if it is local, flagged for echo
// export and not yet sent. `listed` is set by markListed, so the answer holds only after both
// lists are read.
bool MessageFacts::waiting() const {
  if (deleted()) return false;
  if (listed) return true;
  return (attributes & kAttrLocal) && (attributes & kAttrEchoWaiting) && !(netAttributes & kNetAttrSent);
}

std::string BaseNames::spell(const char* upperName) const {
  std::string name(upperName);
  if (lowerCase) {
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

int readBaseImage(const std::string& dir, bool lowerCase, BaseImage& im) {
  // Starts from an empty image, because the checks and list readers append to its vectors.
  im = BaseImage{};
  im.dir = dir;
  im.names.lowerCase = lowerCase;
  struct Part {
    const char* name;
    std::string* data;
  };
  std::string slotBytes;
  const Part parts[] = {{"MSGINFO.BBS", &im.info}, {"MSGHDR.BBS", &im.headers},
                        {"MSGIDX.BBS", &im.index}, {"MSGTOIDX.BBS", &im.toIndex}};
  for (const Part& p : parts) {
    bool present = false;
    if (int e = readIfPresent(dir + im.names.spell(p.name), *p.data, &present)) return e;
    im.anyFile = im.anyFile || present;
  }
  // The text is only measured: it is copied a message at a time.
  {
    platform::File f;
    const int e = f.open(dir + im.names.spell("MSGTXT.BBS"), platform::OpenMode::kRead);
    if (e == platform::kOk) {
      int64_t size = 0;
      if (int s = f.size(&size)) return s;
      im.anyFile = true;
      // Capped before the cast: 65536 blocks are all that 16-bit block numbers, 0 to 65535, can
      // reach.
      im.textBlocks = static_cast<uint32_t>(std::min<int64_t>(size / kTextBlockSize, 65536));
      if (size % kTextBlockSize != 0) {
        im.problems.push_back("MSGTXT.BBS ends in a torn record: " + std::to_string(size) + " bytes");
      }
      if (int c = f.close()) return c;
    } else if (e != platform::kFileNotFound && e != platform::kPathNotFound) {
      return e;
    }
  }
  // Success with anyFile false means no base here, and no check has run. LASTREAD.BBS and the slot
  // lists do not count as a base by themselves.
  if (!im.anyFile) return platform::kOk;
  if (int e = readIfPresent(dir + im.names.spell("LASTREAD.BBS"), im.lastRead, &im.hasLastRead)) return e;

  checkTorn(im, im.headers, kMessageHeaderSize, "MSGHDR.BBS");
  checkTorn(im, im.index, kMessageIndexSize, "MSGIDX.BBS");
  checkTorn(im, im.toIndex, kToIndexSize, "MSGTOIDX.BBS");
  if (im.hasLastRead) checkTorn(im, im.lastRead, kLastReadRecordSize, "LASTREAD.BBS");
  size_t headerCount = im.headers.size() / kMessageHeaderSize;
  if (headerCount > 65535) {
    im.problems.push_back("MSGHDR.BBS holds more than 65535 headers");
    headerCount = 65535;
  }
  checkHeaders(im, headerCount);
  if (int e = readSlots(dir, im.names, im.echomail, slotBytes)) return e;
  markListed(im, im.echomail);
  if (int e = readSlots(dir, im.names, im.netmail, slotBytes)) return e;
  markListed(im, im.netmail);
  checkInfo(im);
  return platform::kOk;
}

}  // namespace vorlan::pack
