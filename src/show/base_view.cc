/*
 * Reads the five files of a message base into memory, decodes every whole header record with its
 * text, and checks the files against one another. inspectBase does all the reading and leaves its
 * results in a BaseView: first the files, then the totals, then one pass over the headers that
 * gathers messages and counts, and last the checks that need those counts. Damage goes into the
 * view's findings and the work goes on. The text and JSON writers only read the finished view, and
 * they apply the board filter themselves, so the findings cover the whole base whatever is shown.
 */
#include "show/base_view.h"

#include <map>

#include "platform/file.h"
#include "platform/path.h"
#include "show/attribute_words.h"
#include "show/file_bytes.h"
#include "show/message_text.h"

namespace vorlan::show {
namespace {

// Positions in BaseView::files and in the array of file contents. The order must stay that of the
// list set up in inspectBase.
enum FileIndex { kInfo, kIndex, kToIndex, kHeaders, kText };

// There is no bounds check: callers first compare the record number with the file's count of whole
// records, or the file size with the record size.
const unsigned char* bytesAt(const std::string& data, size_t at) {
  return reinterpret_cast<const unsigned char*>(data.data()) + at;
}

// Missing is no failure here: a base may lack files, and that is reported.
bool readBaseFile(const std::string& directory, BaseFileView& f, std::string& data,
                  Findings& findings) {
  const int e = platform::readWholeFile(directory + f.name, &data);
  // DOS errors 2 and 3 are file not found and path not found. The file then keeps present false
  // and zero records, so later loops and lookups skip it.
  if (e == 2 || e == 3) return false;
  if (e != 0) {
    findings.problem(std::string("cannot read ") + f.name + ": " + dosErrorText(e));
    return false;
  }
  f.present = true;
  f.bytes = data.size();
  // Only whole records are counted, so a loop up to this number can't run into the cut-off tail.
  // With 256-byte records, 600 bytes give 2 records and 88 cut bytes.
  f.records = data.size() / f.recordSize;
  f.cutBytes = data.size() % f.recordSize;
  if (f.cutBytes != 0) {
    findings.problem(format("%s ends with a cut-off record: %zu of its %zu bytes", f.name,
                            f.cutBytes, f.recordSize));
  }
  return true;
}

// Appends the used bytes of the message's blocks to m.text as far as they exist in the file.
// Unlike the loader that fills CurrentMessage, it doesn't stop at a NUL, so the inspector shows
// what the blocks really hold.
void gatherText(const std::string& textData, size_t textRecords, BaseMessageView& m,
                Findings& findings) {
  const uint32_t first = m.header.startBlock;
  // The sum is made in 32 bits: a start of 65535 with 2 blocks ends at 65537 instead of wrapping
  // round to 1.
  const uint32_t end = first + uint32_t{m.header.blockCount};
  for (uint32_t b = first; b < end && b < textRecords; ++b) {
    const TextBlock block = decodeTextBlock(bytesAt(textData, size_t{b} * kTextBlockSize));
    m.text.append(reinterpret_cast<const char*>(block.text), block.used);
    // Only the last block of a message is expected to be partly filled. A short one before it is
    // worth a note, but its bytes are kept and reading goes on.
    if (b + 1 < end && block.used != kTextBlockCapacity) {
      findings.note(format("message #%d (record %u): text block %u holds %u bytes, though not "
                           "the message's last",
                           m.header.messageNumber, m.record, b, block.used));
    }
  }
  // A message without blocks has nothing to miss, and first to end - 1 would be a backward range
  // for it. The range reported is the message's whole range, even when its first blocks were still
  // read.
  if (m.header.blockCount != 0 && end > textRecords) {
    findings.problem(format("message #%d (record %u): text blocks %u to %u lie past the end of "
                            "MSGTXT.BBS (%zu blocks)",
                            m.header.messageNumber, m.record, first, end - 1, textRecords));
  }
}

// Record r of MSGIDX.BBS, MSGTOIDX.BBS and MSGHDR.BBS describes the same message, so the record
// counts must agree and so must the fields they repeat. Needs v.messages filled.
void checkParallel(BaseView& v, const std::string& indexData, const std::string& toData) {
  const BaseFileView& hdr = v.files[kHeaders];
  for (int which : {kIndex, kToIndex}) {
    const BaseFileView& f = v.files[which];
    if (f.present && f.records != hdr.records) {
      v.findings.problem(format("%s holds %zu records, MSGHDR.BBS %zu: the files are no longer "
                                "parallel",
                                f.name, f.records, hdr.records));
    } else if (!f.present && hdr.records != 0) {
      // An index file may be absent without a finding when there are no headers for it to
      // describe.
      v.findings.problem(std::string(f.name) + " is missing");
    }
  }
  for (const auto& m : v.messages) {
    // The index may be shorter than the headers. Records past its end are covered by the count
    // finding above, and reading them would run off the data.
    if (m.record < v.files[kIndex].records) {
      const MessageIndexEntry e = decodeMessageIndex(bytesAt(indexData, m.record * kMessageIndexSize));
      if (e.messageNumber != m.header.messageNumber || e.board != m.header.board) {
        v.findings.problem(format("record %u: MSGIDX.BBS says #%d on board %u, the header #%d "
                                  "on board %u",
                                  m.record, e.messageNumber, e.board, m.header.messageNumber,
                                  m.header.board));
      }
    }
    if (m.record < v.files[kToIndex].records) {
      const ToIndexEntry e = decodeToIndex(bytesAt(toData, m.record * kToIndexSize));
      if (e.toName != m.header.toName) {
        v.findings.problem(format("record %u: MSGTOIDX.BBS names \"", m.record) +
                           displayBytes(e.toName) + "\", the header \"" +
                           displayBytes(m.header.toName) + "\"");
      }
    }
  }
}

// Compares the stored totals with what the header pass counted, so it must run after that pass.
// Without a decoded info record there is nothing to compare, and each board in use would be
// reported.
void checkCounts(BaseView& v) {
  if (!v.infoRead) return;
  const MessageInfo& info = v.info;
  // The overall count includes messages on a board outside the valid range, the counts per board
  // don't. The two checks can therefore disagree about the same base.
  if (info.totalMessages != v.activeMessages) {
    v.findings.problem(format("MSGINFO.BBS counts %u messages in all, the headers hold %u",
                              info.totalMessages, v.activeMessages));
  }
  for (int b = 1; b <= kBoardCount; ++b) {
    const uint32_t counted = info.boardMessages[b - 1], held = v.activeOnBoard[b - 1];
    if (counted != held) {
      v.findings.problem(format("board %d: MSGINFO.BBS counts %u messages, the headers hold %u",
                                b, counted, held));
    }
  }
  // A stored maximum that is too low is a problem, because new numbers continue from it: with 40
  // stored and message #42 present, numbers would be given twice. One that is too high only leaves
  // a gap and gets a note.
  if (v.highestNumber > info.highMessage) {
    v.findings.problem(format("MSGINFO.BBS gives %u as the highest number, but message #%d "
                              "exists: the next message would take a number in use",
                              info.highMessage, v.highestNumber));
  } else if (v.activeMessages != 0 && v.highestNumber < info.highMessage) {
    v.findings.note(format("MSGINFO.BBS gives %u as the highest number, the highest in the "
                           "headers is %d",
                           info.highMessage, v.highestNumber));
  }
  // With no active message lowestNumber is just its initial 0, so there is no lowest number to
  // compare.
  if (v.activeMessages != 0 && info.lowMessage != v.lowestNumber) {
    v.findings.note(format("MSGINFO.BBS gives %u as the lowest number, the lowest in the "
                           "headers is %d (message editors often leave it so)",
                           info.lowMessage, v.lowestNumber));
  }
}

}  // namespace

BaseView inspectBase(const std::string& directory) {
  BaseView v;
  v.directory = directory;
  // An empty prefix stays empty, so the names are looked up in the current directory. "C:" also
  // stays as it is: a slash would turn the drive's current directory into its root.
  if (!v.directory.empty() && !platform::isPathSeparator(v.directory.back()) &&
      v.directory.back() != ':') {
    v.directory.push_back('/');
  }
  v.files = {BaseFileView{"MSGINFO.BBS", kMessageInfoSize},
             BaseFileView{"MSGIDX.BBS", kMessageIndexSize},
             BaseFileView{"MSGTOIDX.BBS", kToIndexSize},
             BaseFileView{"MSGHDR.BBS", kMessageHeaderSize},
             BaseFileView{"MSGTXT.BBS", kTextBlockSize}};
  std::array<std::string, 5> data;
  bool any = false;
  for (size_t i = 0; i < v.files.size(); ++i) {
    // The |= doesn't short-circuit, so all five files are read and reported even after one has
    // succeeded.
    any |= readBaseFile(v.directory, v.files[i], data[i], v.findings);
  }
  if (!any) {
    // No problem recorded means that every file was simply absent. Otherwise at least one gave a
    // read error, which is already among the findings, and only the unreadable mark is added.
    if (v.findings.problems.empty()) {
      v.findings.fail("no message base files in " +
                      displayBytes(v.directory.empty() ? "the current directory" : v.directory));
    } else {
      v.findings.unreadable = true;
    }
    return v;
  }

  const BaseFileView& infoFile = v.files[kInfo];
  if (infoFile.bytes >= kMessageInfoSize) {
    v.info = decodeMessageInfo(bytesAt(data[kInfo], 0));
    v.infoRead = true;
    if (infoFile.bytes > kMessageInfoSize) {
      v.findings.note(format("MSGINFO.BBS is %zu bytes; only its first record counts",
                             infoFile.bytes));
    }
  } else if (infoFile.present) {
    // infoRead stays false here, which turns off the comparison of totals and leaves them out of
    // both outputs.
    v.findings.problem(format("MSGINFO.BBS holds %zu bytes, less than its %zu-byte record: the "
                              "totals are read as zero",
                              infoFile.bytes, kMessageInfoSize));
  } else {
    v.findings.note("MSGINFO.BBS is missing: the totals are read as zero");
  }

  const BaseFileView& hdr = v.files[kHeaders];
  if (!hdr.present) v.findings.problem("MSGHDR.BBS is missing");
  // 65536 records are still fine, since they are numbered 0 to 65535. A larger file is reported
  // but still read to its end.
  if (hdr.records > 65536) {
    v.findings.problem(format("MSGHDR.BBS holds %zu records; record numbers end at 65535",
                              hdr.records));
  }
  std::map<int, uint32_t> numbers;  // number -> first record
  for (size_t r = 0; r < hdr.records; ++r) {
    BaseMessageView m;
    m.record = static_cast<uint32_t>(r);
    m.header = decodeMessageHeader(bytesAt(data[kHeaders], r * kMessageHeaderSize));
    const MessageHeader& h = m.header;
    gatherText(data[kText], v.files[kText].records, m, v.findings);
    // A deleted header still has its text gathered and is still listed. It only stays out of the
    // active counts, the number range and the search for duplicate numbers.
    const bool deleted = (h.messageAttributes & kAttrDeleted) != 0;
    // This test also guards the arrays below: board 0 or one above kBoardCount would index outside
    // them. Such a message still counts in activeMessages.
    if (h.board < 1 || h.board > kBoardCount) {
      v.findings.problem(format("message #%d (record %u) is on board %u, outside 1 to %d",
                                h.messageNumber, m.record, h.board, kBoardCount));
    } else if (deleted) {
      ++v.deletedOnBoard[h.board - 1];
    } else {
      ++v.activeOnBoard[h.board - 1];
    }
    if (!deleted) {
      ++v.activeMessages;
      // The count has just been raised, so 1 means the first active message. It sets both limits,
      // as the initial 0 would otherwise stay the lowest number for good.
      if (v.activeMessages == 1 || h.messageNumber < v.lowestNumber) v.lowestNumber = h.messageNumber;
      if (v.activeMessages == 1 || h.messageNumber > v.highestNumber) v.highestNumber = h.messageNumber;
      // emplace keeps the first record for a number, so each later user is reported against that
      // one: records 2, 5 and 9 with the same number give the pairs 2 and 5, 2 and 9.
      auto [it, fresh] = numbers.emplace(h.messageNumber, m.record);
      if (!fresh) {
        v.findings.problem(format("message number %d is used by records %u and %u",
                                  h.messageNumber, it->second, m.record));
      }
      if (h.messageNumber <= 0) {
        v.findings.problem(format("record %u holds message number %d", m.record,
                                  h.messageNumber));
      }
    }
    // The move comes last because h refers into m.
    v.messages.push_back(std::move(m));
  }
  checkParallel(v, data[kIndex], data[kToIndex]);
  checkCounts(v);
  return v;
}

// Prints files, totals, boards and messages, with the findings at the end. The board filter
// narrows the board and message lists, while the totals and findings stay those of the whole base.
void renderBaseText(const BaseView& v, const BaseShowOptions& o, TextReport& out) {
  out.line("Message base in " +
           displayBytes(v.directory.empty() ? "the current directory" : v.directory));
  for (const auto& f : v.files) {
    if (f.present) {
      out.line(format("  %-13s %9zu bytes, %zu records%s", f.name, f.bytes, f.records,
                      f.cutBytes ? " and a cut-off one" : ""));
    } else {
      out.line(format("  %-13s missing", f.name));
    }
  }
  if (v.infoRead) {
    out.line(format("Totals: low %u, high %u, total %u", v.info.lowMessage, v.info.highMessage,
                    v.info.totalMessages));
  }
  out.line(format("Headers: %zu records, %u messages not deleted", v.messages.size(),
                  v.activeMessages));
  out.line("Boards:");
  for (int b = 1; b <= kBoardCount; ++b) {
    const uint32_t counted = v.infoRead ? v.info.boardMessages[b - 1] : 0;
    const uint32_t held = v.activeOnBoard[b - 1], deleted = v.deletedOnBoard[b - 1];
    // A board without a single message is still listed when MSGINFO.BBS counts some on it, so that
    // the mismatch can be seen.
    if (counted == 0 && held == 0 && deleted == 0) continue;
    if (o.board != 0 && o.board != b) continue;
    std::string line = format("  board %3d: %5u messages", b, held);
    if (counted != held) line += format(" (MSGINFO.BBS: %u)", counted);
    if (deleted != 0) line += format(", %u deleted", deleted);
    out.line(line);
  }
  out.line("");
  // The column widths must match those of the row format in the loop below.
  out.line(format("%6s %6s %5s  %-26s %-8s %-5s  %-20s %-20s %s", "Record", "Number", "Board",
                  "Attributes", "Date", "Time", "From", "To", "Subject"));
  for (const auto& m : v.messages) {
    const MessageHeader& h = m.header;
    if (o.board != 0 && h.board != o.board) continue;
    std::vector<std::string> words = hudsonAttributeWords(h.messageAttributes);
    for (auto& w : hudsonNetAttributeWords(h.netAttributes)) words.push_back(w);
    // The strings behind the c_str() calls are temporaries that live until this whole statement
    // ends, which is long enough for format to read them.
    out.line(format("%6u %6d %5u  ", m.record, h.messageNumber, h.board) +
             format("%-26s %-8s %-5s  ", joinWords(words).c_str(),
                    displayBytes(h.postDate).c_str(), displayBytes(h.postTime).c_str()) +
             format("%-20s %-20s ", displayBytes(h.fromName).c_str(),
                    displayBytes(h.toName).c_str()) +
             displayBytes(h.subject));
    if (o.withText) {
      for (const auto& line : displayLines(m.text)) out.line("    " + line);
      out.line("");
    }
  }
  out.findings(v.findings);
}

// Gives the same selection as the text form, but the strings as stored, without displayBytes, and
// the message text as one string instead of lines.
void writeBaseJson(const BaseView& v, const BaseShowOptions& o, JsonWriter& json) {
  json.beginObject();
  json.field("directory", v.directory);
  json.key("files");
  json.beginArray();
  for (const auto& f : v.files) {
    json.beginObject();
    json.field("name", f.name);
    json.field("present", f.present);
    // size_t needs the cast, since braces would reject it as narrowing. The smaller integer fields
    // below use int64_t{...}, which stops compiling if a type no longer fits.
    json.field("bytes", static_cast<int64_t>(f.bytes));
    json.field("records", static_cast<int64_t>(f.records));
    json.field("cutOffBytes", static_cast<int64_t>(f.cutBytes));
    json.endObject();
  }
  json.endArray();
  // The key is left out when no info record was read, so a reader can tell unknown totals from
  // zero ones.
  if (v.infoRead) {
    json.key("info");
    json.beginObject();
    json.field("lowMessage", int64_t{v.info.lowMessage});
    json.field("highMessage", int64_t{v.info.highMessage});
    json.field("totalMessages", int64_t{v.info.totalMessages});
    json.endObject();
  }
  json.field("headerRecords", static_cast<int64_t>(v.messages.size()));
  json.field("messagesNotDeleted", int64_t{v.activeMessages});
  json.key("boards");
  json.beginArray();
  for (int b = 1; b <= kBoardCount; ++b) {
    // Without an info record the board counts read as 0 here, so only the missing "info" key shows
    // that they were not stored values.
    const uint32_t counted = v.infoRead ? v.info.boardMessages[b - 1] : 0;
    const uint32_t held = v.activeOnBoard[b - 1], deleted = v.deletedOnBoard[b - 1];
    if ((counted == 0 && held == 0 && deleted == 0) || (o.board != 0 && o.board != b)) continue;
    json.beginObject();
    json.field("board", int64_t{b});
    json.field("messages", int64_t{held});
    json.field("counted", int64_t{counted});
    json.field("deleted", int64_t{deleted});
    json.endObject();
  }
  json.endArray();
  json.key("messages");
  json.beginArray();
  for (const auto& m : v.messages) {
    const MessageHeader& h = m.header;
    if (o.board != 0 && h.board != o.board) continue;
    json.beginObject();
    json.field("record", int64_t{m.record});
    json.field("number", int64_t{h.messageNumber});
    json.field("board", int64_t{h.board});
    json.stringArray("attributes", hudsonAttributeWords(h.messageAttributes));
    json.stringArray("netAttributes", hudsonNetAttributeWords(h.netAttributes));
    json.field("date", h.postDate);
    json.field("time", h.postTime);
    json.field("from", h.fromName);
    json.field("to", h.toName);
    json.field("subject", h.subject);
    json.field("startBlock", int64_t{h.startBlock});
    json.field("blockCount", int64_t{h.blockCount});
    json.field("timesRead", int64_t{h.timesRead});
    if (o.withText) json.field("text", m.text);
    json.endObject();
  }
  json.endArray();
  v.findings.writeJson(json);
  json.endObject();
}

}  // namespace vorlan::show
