/*
 * Builds the packed base as temporary files beside the old one and records in out.steps which
 * temporary replaces which file; the swap itself is not done here. writePackedBase first fixes the
 * order of the kept messages and the table from old to new numbers, then copies the text, which
 * yields each message's new start block, and after that composes headers and indexes. The table of
 * new slots filled on the way serves the two slot lists at the end. With write false the same path
 * fills the same counts and steps but opens no file.
 */
#include "pack/base_writer.h"

#include <algorithm>
#include <numeric>

#include "formats/little_endian.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace vorlan::pack {
namespace {

// Message numbers are positive signed 16-bit values, so a table indexed by number needs 0 to
// 32767; entry 0 stands for no message.
constexpr size_t kNumbers = 32768;
constexpr size_t kTextChunk = 1 << 20;

struct Target {
  const char* temp;
  const char* final;
};
// The swap order; the journal makes it one step, whatever the order.
constexpr Target kText{"MSGTXT.VLP", "MSGTXT.BBS"}, kHeaders{"MSGHDR.VLP", "MSGHDR.BBS"},
    kIndex{"MSGIDX.VLP", "MSGIDX.BBS"}, kToIndex{"MSGTOIDX.VLP", "MSGTOIDX.BBS"},
    kInfo{"MSGINFO.VLP", "MSGINFO.BBS"}, kLastRead{"LASTREAD.VLP", "LASTREAD.BBS"},
    kEchomail{"ECHOMAIL.VLP", "ECHOMAIL.BBS"}, kNetmail{"NETMAIL.VLP", "NETMAIL.BBS"};

const unsigned char* at(const std::string& data, size_t offset) {
  return reinterpret_cast<const unsigned char*>(data.data()) + offset;
}
unsigned char* at(std::string& data, size_t offset) {
  return reinterpret_cast<unsigned char*>(data.data()) + offset;
}

// Holds references to image and out, so both must outlive it. Each file handled adds one step in
// call order, which makes the order of calls the swap order.
class Writer {
 public:
  Writer(const BaseImage& image, bool write, PackedBase& out) : image_(image), write_(write), out_(out) {}

  // The step is recorded before any I/O, so after an error steps may name a temporary that is
  // partial or absent and must not be swapped in.
  int whole(const Target& t, const std::string& data) {
    out_.steps.push_back({image_.names.spell(t.temp), image_.names.spell(t.final)});
    if (!write_) return platform::kOk;
    platform::File f;
    if (int e = f.open(image_.dir + out_.steps.back().from, platform::OpenMode::kCreate)) return e;
    if (int e = f.write(data)) return e;
    if (int e = f.sync()) return e;
    return f.close();
  }

  // The text, copied message by message into new consecutive blocks.
  int text(const std::vector<uint32_t>& order, std::vector<uint16_t>& starts) {
    out_.steps.push_back({image_.names.spell(kText.temp), image_.names.spell(kText.final)});
    platform::File from, to;
    if (write_) {
      if (int e = from.open(image_.dir + image_.names.spell("MSGTXT.BBS"), platform::OpenMode::kRead)) {
        // A missing MSGTXT.BBS is let through: messages with blockCount 0 read nothing from it,
        // and the new text file is still created.
        if (e != platform::kFileNotFound) return e;
      }
      from.setReadAhead(true);
      if (int e = to.open(image_.dir + out_.steps.back().from, platform::OpenMode::kCreate)) return e;
    }
    std::string chunk;
    uint32_t next = 0;
    for (uint32_t i : order) {
      const MessageFacts& m = image_.messages[i];
      // Pushed for each message, also in a dry run, so that starts stays parallel to order. Block
      // counts 3, 0, 2 give starts 0, 3, 3. The header field has 16 bits: a start past 65535 is
      // pinned there instead of wrapping round, while out.blocks keeps the true total.
      starts.push_back(static_cast<uint16_t>(std::min<uint32_t>(next, 65535)));
      next += m.blockCount;
      if (!write_ || m.blockCount == 0) continue;
      const size_t bytes = size_t{m.blockCount} * kTextBlockSize;
      const size_t offset = chunk.size();
      chunk.resize(offset + bytes);
      if (int e = from.seek(int64_t{m.startBlock} * kTextBlockSize)) return e;
      if (int e = from.readExact(chunk.data() + offset, bytes)) return e;
      if (chunk.size() >= kTextChunk) {
        if (int e = to.write(chunk)) return e;
        chunk.clear();
      }
    }
    out_.blocks = next;
    if (!write_) return platform::kOk;
    if (int e = to.write(chunk)) return e;
    if (int e = to.sync()) return e;
    if (int e = to.close()) return e;
    return from.close();
  }

 private:
  const BaseImage& image_;
  bool write_;
  PackedBase& out_;
};

// Reply links name message numbers; a link to a message that is gone is cut.
uint16_t movedLink(const std::vector<uint16_t>& renumbered, uint16_t link, uint32_t& cut) {
  if (link == 0) return 0;
  // Links of 32768 and up lie outside the table and count as gone.
  const uint16_t moved = link < kNumbers ? renumbered[link] : 0;
  if (moved == 0) ++cut;
  return moved;
}

// In newSlot, -1 marks a record that was not kept: its entry is dropped, and counts as moved just
// like one whose slot changed. With newSlot {-1, 0, 1} the list 2, 0, 1 becomes 0, 1 and moved
// rises by 3.
std::string slotFile(const SlotList& list, const std::vector<int32_t>& newSlot, uint32_t& moved) {
  std::vector<uint16_t> slots;
  for (uint16_t s : list.slots) {
    if (newSlot[s] < 0) {
      ++moved;
      continue;
    }
    if (newSlot[s] != s) ++moved;
    slots.push_back(static_cast<uint16_t>(newSlot[s]));
  }
  // unique drops only equal neighbours, so the sort has to come first.
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  std::string out(slots.size() * 2, '\0');
  for (size_t i = 0; i < slots.size(); ++i) store16(at(out, i * 2), slots[i]);
  return out;
}

}  // namespace

// plan.keep runs parallel to image.messages; the result holds indexes into that vector, not
// message numbers.
std::vector<uint32_t> keptOrder(const BaseImage& image, const PurgePlan& plan) {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < image.messages.size(); ++i) {
    if (plan.keep[i]) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return image.messages[a].number < image.messages[b].number;
  });
  return order;
}

std::vector<uint16_t> newNumbers(const BaseImage& image, const std::vector<uint32_t>& order,
                                 bool keepNumbers) {
  std::vector<uint16_t> renumbered(kNumbers, 0);
  uint16_t next = 0;
  for (uint32_t i : order) {
    const int16_t old = image.messages[i].number;
    // Counts each message, even one that gets no entry below, so next agrees with the k + 1 that
    // writePackedBase assigns. Among duplicates the first owns the entry: kept numbers 3, 7, 7, 9
    // map 3 to 1, 7 to 2 and 9 to 4.
    ++next;
    if (old > 0 && renumbered[static_cast<size_t>(old)] == 0) {
      renumbered[static_cast<size_t>(old)] = keepNumbers ? static_cast<uint16_t>(old) : next;
    }
  }
  return renumbered;
}

std::vector<uint16_t> pointerMap(const std::vector<uint16_t>& renumbered) {
  std::vector<uint16_t> map(kNumbers, 0);
  // A gap inherits the entry below it, so the loop must ascend. With only 4 and 5 kept as 1 and 2,
  // map[3] is 0 and map[6] is 2.
  for (size_t n = 1; n < kNumbers; ++n) map[n] = renumbered[n] != 0 ? renumbered[n] : map[n - 1];
  return map;
}

// Lists also the temporaries that a given run skips. A new Target must be added here, or its
// leftover would not be cleared.
std::vector<std::string> temporaryNames(const BaseNames& names) {
  std::vector<std::string> out;
  for (const Target& t : {kText, kHeaders, kIndex, kToIndex, kInfo, kLastRead, kEchomail, kNetmail}) {
    out.push_back(names.spell(t.temp));
  }
  return out;
}

int writePackedBase(const BaseImage& image, const PurgePlan& plan, bool keepNumbers, bool write,
                    PackedBase& out) {
  out = PackedBase{};
  const std::vector<uint32_t> order = keptOrder(image, plan);
  const std::vector<uint16_t> renumbered = newNumbers(image, order, keepNumbers);
  Writer w(image, write, out);
  std::vector<uint16_t> starts;
  // The text goes first because the header loop needs starts.
  if (int e = w.text(order, starts)) return e;

  std::string headers(order.size() * kMessageHeaderSize, '\0');
  std::string index(order.size() * kMessageIndexSize, '\0');
  std::string toIndex(order.size() * kToIndexSize, '\0');
  MessageInfo info;
  std::vector<int32_t> newSlot(image.messages.size(), -1);
  uint16_t number = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const MessageFacts& m = image.messages[order[k]];
    newSlot[m.record] = static_cast<int32_t>(k);
    number = keepNumbers ? static_cast<uint16_t>(m.number) : static_cast<uint16_t>(k + 1);
    unsigned char* h = at(headers, k * kMessageHeaderSize);
    // The old header is copied whole and five fields are then overwritten, so its other bytes
    // survive. The links are read from this copy while they still hold old numbers.
    std::copy_n(at(image.headers, size_t{m.record} * kMessageHeaderSize), kMessageHeaderSize, h);
    store16(h + 0, number);
    store16(h + 2, movedLink(renumbered, load16(h + 2), out.linksCut));
    store16(h + 4, movedLink(renumbered, load16(h + 4), out.linksCut));
    store16(h + 8, starts[k]);
    store16(h + 10, m.blockCount);
    encodeMessageIndex(MessageIndexEntry{static_cast<int16_t>(number), m.board},
                       at(index, k * kMessageIndexSize));
    // The record as it was where it names the header's addressee (its bytes
    // past the name included), else the header's word for it.
    const ToIndexEntry to{decodeMessageHeader(h).toName};
    const size_t oldTo = size_t{m.record} * kToIndexSize;
    if (oldTo + kToIndexSize <= image.toIndex.size() && decodeToIndex(at(image.toIndex, oldTo)).toName == to.toName) {
      std::copy_n(at(image.toIndex, oldTo), kToIndexSize, at(toIndex, k * kToIndexSize));
    } else {
      encodeToIndex(to, at(toIndex, k * kToIndexSize));
    }
    if (info.lowMessage == 0) info.lowMessage = number;
    ++info.totalMessages;
    ++*info.boardCount(m.board);
  }
  info.highMessage = number;
  // With numbers kept the high mark does not fall when its message is purged: last kept 5 and old
  // mark 8 give 8.
  if (keepNumbers) info.highMessage = std::max<uint16_t>(number, image.infoRecord.highMessage);
  out.messages = static_cast<uint32_t>(order.size());
  out.lowNumber = info.lowMessage;
  out.highNumber = info.highMessage;
  std::string infoBytes(kMessageInfoSize, '\0');
  encodeMessageInfo(info, at(infoBytes, 0));

  if (int e = w.whole(kHeaders, headers)) return e;
  if (int e = w.whole(kIndex, index)) return e;
  if (int e = w.whole(kToIndex, toIndex)) return e;
  if (int e = w.whole(kInfo, infoBytes)) return e;
  // Kept numbers leave the old pointers valid, so LASTREAD.BBS then gets no step.
  if (image.hasLastRead && !keepNumbers) {
    // Drops a partial user record at the end.
    std::string lastRead = image.lastRead.substr(0, image.lastRead.size() - image.lastRead.size() % kLastReadRecordSize);
    const std::vector<uint16_t> map = pointerMap(renumbered);
    for (size_t i = 0; i + 1 < lastRead.size(); i += 2) {
      const uint16_t old = load16(at(lastRead, i));
      const uint16_t moved = movedPointer(map, old);
      if (moved != old) ++out.lastReadMoved;
      store16(at(lastRead, i), moved);
    }
    if (int e = w.whole(kLastRead, lastRead)) return e;
  }
  const std::pair<const SlotList*, Target> lists[] = {{&image.echomail, kEchomail}, {&image.netmail, kNetmail}};
  for (int i = 0; i < 2; ++i) {
    // An absent list gets neither file nor step; a present one is rewritten even when it ends up
    // empty.
    if (!lists[i].first->present) continue;
    if (int e = w.whole(lists[i].second, slotFile(*lists[i].first, newSlot, out.slotsMoved[i]))) return e;
  }
  return platform::kOk;
}

}  // namespace vorlan::pack
