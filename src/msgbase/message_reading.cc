// Header and text reads for the export scan, and the header rewrite. Each
// first writes what is held of finished messages: they are read from the
// files.
#include <algorithm>

#include "msgbase/message_base.h"
#include "msgbase/message_base_io.h"

namespace vorlan {

// Held headers go out first so that the count takes in finished messages not yet in the file.
uint16_t headerCount() {
  msgbase_io::writeHeldMessages();
  const uint32_t n = msgbase_io::wholeRecords(messageBase.headerFile, kMessageHeaderSize,
                                              "reading MSGHDR.BBS");
  // The cap comes before the narrowing cast, so a count above kMaxHeaderRecords is cut to that
  // limit and not reduced to its low 16 bits.
  return static_cast<uint16_t>(std::min(n, kMaxHeaderRecords));
}

uint32_t textBlockCount() {
  msgbase_io::writeHeldMessages();
  return msgbase_io::wholeRecords(messageBase.textFile, kTextBlockSize, "reading MSGTXT.BBS");
}

// Seek and read errors are returned, and `header` is assigned only after a full read, so on such
// an error the caller's copy is unchanged.
int readHeader(uint16_t record, MessageHeader& header) {
  msgbase_io::writeHeldMessages();
  platform::File& f = messageBase.headerFile;
  if (int e = f.seek(int64_t{record} * kMessageHeaderSize)) return e;
  unsigned char raw[kMessageHeaderSize];
  if (int e = f.readExact(raw, sizeof raw)) return e;
  header = decodeMessageHeader(raw);
  return 0;
}

void writeHeader(uint16_t record, const MessageHeader& header) {
  // Must come before the rewrite: a held header for this same record, written later, would
  // overwrite it.
  msgbase_io::writeHeldMessages();
  unsigned char raw[kMessageHeaderSize];
  encodeMessageHeader(header, raw);
  msgbase_io::writeRecord(messageBase.headerFile, record, kMessageHeaderSize, raw,
                          "writing MSGHDR.BBS");
}

// Sets the position from which readTextBlock reads on, one block per call. Writing held text in
// between moves that position.
void seekTextBlock(uint16_t block) {
  msgbase_io::writeHeldMessages();
  msgbase_io::check(messageBase.textFile.seek(int64_t{block} * kTextBlockSize),
                    "reading MSGTXT.BBS");
}

void readTextBlock(TextBlock& block) {
  unsigned char raw[kTextBlockSize];
  msgbase_io::check(messageBase.textFile.readExact(raw, sizeof raw), "reading MSGTXT.BBS");
  block = decodeTextBlock(raw);
}

}  // namespace vorlan
