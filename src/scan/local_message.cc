#include "scan/local_message.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/current_message.h"
#include "msgbase/message_base.h"
#include "scan/export_text.h"
#include "scan/fts_date.h"

namespace vorlan {
namespace {

// A header string as the packet carries it: NUL-terminated, so it must not
// hold a NUL of its own (the strings after it would shift).
std::string_view headerString(std::string_view field) {
  return field.substr(0, std::min(field.find('\0'), field.size()));
}

class BufferWriter {
 public:
  uint32_t used() const { return used_; }
  // The header part is at most 190 bytes and only written with a capacity of
  // at least kExportReserve, so it always fits.
  void put(std::string_view bytes) {
    std::memcpy(CurrentMessage.MessageBuffer + used_, bytes.data(), bytes.size());
    used_ += static_cast<uint32_t>(bytes.size());
  }
  void putString(std::string_view s) {
    put(s);
    put(std::string_view("\0", 1));
  }

 private:
  uint32_t used_ = 0;
};

}  // namespace

namespace {

// The bytes a text block adds to the text: up to its first NUL, which ends
// the text.
uint32_t blockText(const TextBlock& block, bool& ended) {
  const void* nul = std::memchr(block.text, 0, block.used);
  ended = nul != nullptr;
  return ended ? static_cast<uint32_t>(static_cast<const unsigned char*>(nul) - block.text)
               : block.used;
}

// The whole text's size, read block by block without keeping it: only for
// the log line of a text too large to load.
uint32_t localTextBytes(const MessageHeader& header) {
  uint32_t total = 0;
  bool ended = false;
  seekTextBlock(header.startBlock);
  for (uint16_t read = 0; !ended && read < header.blockCount; ++read) {
    TextBlock block;
    readTextBlock(block);
    total += blockText(block, ended);
  }
  return total;
}

}  // namespace

LoadResult loadLocalMessage(const MessageHeader& header, const AreaRecord& area,
                            uint32_t* textBytes) {
  // Checked before reading: a header from another program may point past the
  // end of MSGTXT.BBS, and reading there would end the run.
  const bool textPresent = uint32_t{header.startBlock} + header.blockCount <= textBlockCount();
  const auto tooLarge = [&] {
    if (textBytes != nullptr) *textBytes = textPresent ? localTextBytes(header) : 0;
    return LoadResult::kTooLarge;
  };
  const uint32_t capacity = exportCapacity();
  if (capacity < kExportReserve) return tooLarge();
  if (!textPresent) return LoadResult::kTextMissing;

  CurrentMessageState& m = CurrentMessage;
  m.msgType = 2;
  m.origNode = m.destNode = m.origNet = m.destNet = m.cost = 0;
  m.attribute = (header.messageAttributes & kAttrPrivate) != 0 ? 1 : 0;

  BufferWriter out;
  out.putString(ftsDateText(header.postDate, header.postTime));
  m.toOffset = static_cast<uint16_t>(out.used());
  out.putString(headerString(header.toName));
  m.fromOffset = static_cast<uint16_t>(out.used());
  out.putString(headerString(header.fromName));
  m.subjectOffset = static_cast<uint16_t>(out.used());
  out.putString(headerString(header.subject));
  m.areaLineOffset = static_cast<uint16_t>(out.used());
  out.put("AREA:");
  out.put(area.tag);
  out.put(std::string_view("\r", 1));
  m.bodyOffset = static_cast<uint16_t>(out.used());
  m.seenByOffset = m.pathOffset = 0;
  m.tearOffset = m.originOffset = 0;

  // Reading stops before capacity - 512 bytes and a block adds at most 255,
  // so at least 257 bytes stay free for the final NUL and the added lines.
  const uint32_t limit = capacity - kExportReserve;
  uint32_t used = out.used();
  bool ended = false;
  uint16_t read = 0;
  seekTextBlock(header.startBlock);
  while (!ended && read < header.blockCount && used < limit) {
    TextBlock block;
    readTextBlock(block);
    ++read;
    const uint32_t n = blockText(block, ended);
    std::memcpy(m.MessageBuffer + used, block.text, n);
    used += n;
  }
  if (!ended && read < header.blockCount) return tooLarge();
  m.MessageBuffer[used] = 0;
  m.textLength = static_cast<uint16_t>(used + 1);
  return LoadResult::kLoaded;
}

}  // namespace vorlan
