/*
 * Judges a message base by comparing its raw files with one another. checkBase looks at file sizes
 * first, then walks the headers once, decoding messages and collecting their numbers, live counts
 * and text ranges. After the walk it checks the ranges for overlaps and the collected figures
 * against MSGINFO.BBS. A problem is noted as a line of text and the checks go on, so one fault can
 * produce several lines.
 */
#include "support/base_checker.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "support/test_support.h"

namespace vorlan::test {
namespace {

// Record sizes in bytes. MSGINFO.BBS is a single record: three words and 200 board counts, 6 + 400
// = 406.
constexpr size_t kInfo = 406, kIdx = 3, kToIdx = 36, kHdr = 187, kTxt = 256;

// Reads a length byte and the characters behind it. The width caps a damaged length, so 200 in a
// 35-character field yields 35 characters and does not run on into the next field. The position at
// must lie inside s.
std::string pascal(const std::string& s, size_t at, size_t width) {
  size_t n = static_cast<unsigned char>(s[at]);
  return s.substr(at + 1, std::min(n, width));
}

// Signed, so that a stored 0xFFFF becomes -1 and is caught by the test for numbers below 1.
int signed16(const std::string& s, size_t at) { return static_cast<int16_t>(get16(s, at)); }

// The upper-case name, or the lower-case one that editors on Linux write.
std::string fileOf(const std::string& dir, const char* name) {
  std::string path = dir + "/" + name;
  if (!exists(path)) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    path = dir + "/" + lower;
  }
  // A file missing under both names reads as empty. For MSGINFO.BBS that is a problem by its size
  // alone; for the others it shows only where another file has records.
  return exists(path) ? readFile(path) : std::string();
}

}  // namespace

std::string BaseCheck::report() const {
  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

BaseCheck checkBase(const std::string& dir) {
  BaseCheck c;
  auto problem = [&](const std::string& text) { c.problems.push_back(text); };
  const std::string info = fileOf(dir, "MSGINFO.BBS");
  const std::string idx = fileOf(dir, "MSGIDX.BBS");
  const std::string toIdx = fileOf(dir, "MSGTOIDX.BBS");
  const std::string hdr = fileOf(dir, "MSGHDR.BBS");
  const std::string txt = fileOf(dir, "MSGTXT.BBS");

  if (info.size() != kInfo) problem("MSGINFO.BBS holds " + std::to_string(info.size()) + " bytes");
  // The order must match names below, as both are indexed by the same i.
  const std::pair<const std::string*, size_t> records[] = {{&idx, kIdx}, {&toIdx, kToIdx},
                                                           {&hdr, kHdr}, {&txt, kTxt}};
  const char* names[] = {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};
  for (int i = 0; i < 4; ++i) {
    if (records[i].first->size() % records[i].second != 0) {
      problem(std::string(names[i]) + " ends in a torn record (" +
              std::to_string(records[i].first->size()) + " bytes)");
    }
  }
  // Division drops a torn last record: 380 bytes make two headers, and the remaining 6 bytes were
  // reported above.
  const size_t n = hdr.size() / kHdr;
  if (idx.size() / kIdx != n || toIdx.size() / kToIdx != n) {
    problem("parallel files disagree: " + std::to_string(n) + " headers, " +
            std::to_string(idx.size() / kIdx) + " index, " + std::to_string(toIdx.size() / kToIdx) +
            " to-index records");
  }
  const size_t blocks = txt.size() / kTxt;

  std::set<int> numbers;
  std::map<int, int> liveOnBoard;
  int live = 0, highest = 0;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (size_t r = 0; r < n; ++r) {
    const std::string h = hdr.substr(r * kHdr, kHdr);
    const std::string where = "header " + std::to_string(r);
    CheckedMessage m;
    m.number = signed16(h, 0);
    m.board = static_cast<unsigned char>(h[26]);
    m.deleted = (h[24] & 0x01) != 0;
    m.to = pascal(h, 42, 35);
    m.from = pascal(h, 78, 35);
    m.subject = pascal(h, 114, 72);
    if (m.number < 1) problem(where + ": message number " + std::to_string(m.number));
    if (!numbers.insert(m.number).second) problem(where + ": number " + std::to_string(m.number) + " taken twice");
    highest = std::max(highest, m.number);
    if (m.board < 1 || m.board > 200) problem(where + ": board " + std::to_string(m.board));
    // Deleted messages still take part in the number, board and text checks but not in the counts,
    // which cover live messages.
    if (!m.deleted) {
      ++live;
      ++liveOnBoard[m.board];
    }
    // The index can be shorter than the headers; that was reported above, and this guard keeps the
    // reads inside the file.
    if ((r + 1) * kIdx <= idx.size()) {
      if (signed16(idx, r * kIdx) != m.number || static_cast<unsigned char>(idx[r * kIdx + 2]) != m.board) {
        problem(where + ": MSGIDX.BBS record says #" + std::to_string(signed16(idx, r * kIdx)) + " board " +
                std::to_string(static_cast<unsigned char>(idx[r * kIdx + 2])));
      }
    }
    if ((r + 1) * kToIdx <= toIdx.size() && pascal(toIdx, r * kToIdx, 35) != m.to) {
      problem(where + ": MSGTOIDX.BBS record names \"" + pascal(toIdx, r * kToIdx, 35) + "\"");
    }
    // Held in 32 bits so that the sum of two 16-bit values cannot wrap: 65535 + 65535 stays 131070
    // and is found to be past the end.
    const uint32_t start = get16(h, 8), count = get16(h, 10);
    if (start + count > blocks) {
      problem(where + ": text blocks " + std::to_string(start) + "+" + std::to_string(count) +
              " past the end of MSGTXT.BBS (" + std::to_string(blocks) + ")");
    }
    // Ranges are half-open, so blocks 3 and 4 are stored as 3 to 5. A message without text
    // occupies no block and must not count as an overlap.
    if (count > 0) ranges.emplace_back(start, start + count);
    for (uint32_t b = start; b < start + count && b < blocks; ++b) m.text += pascal(txt, b * kTxt, 255);
    c.messages.push_back(m);
  }
  std::sort(ranges.begin(), ranges.end());
  // With the ranges sorted by start, comparing neighbours is enough to find whether an overlap
  // exists: 0 to 3 and 2 to 5 collide at block 2. Further ranges inside one long range may go
  // unreported.
  for (size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].first < ranges[i - 1].second) {
      problem("text ranges overlap at block " + std::to_string(ranges[i].first));
    }
  }

  if (info.size() >= kInfo) {
    const int low = get16(info, 0), high = get16(info, 2), total = get16(info, 4);
    // The stored bounds may be wider than the numbers in use, but not narrower. The lowest number
    // includes deleted messages, and is tested only while a live one exists.
    if (high < highest) problem("highMessage " + std::to_string(high) + " below message #" + std::to_string(highest));
    if (n > 0 && low > *numbers.begin() && live > 0) problem("lowMessage " + std::to_string(low) + " above the lowest message");
    if (total != live) problem("totalMessages " + std::to_string(total) + ", live headers " + std::to_string(live));
    for (int b = 1; b <= 200; ++b) {
      // Board 1 is counted at byte 6 and board 200 at byte 404, the last word of the record.
      const int count = get16(info, 4 + 2 * b);
      const int actual = liveOnBoard.count(b) ? liveOnBoard[b] : 0;
      if (count != actual) {
        problem("board " + std::to_string(b) + " counted " + std::to_string(count) + ", holds " +
                std::to_string(actual));
      }
    }
  }
  return c;
}

}  // namespace vorlan::test
