/*
 * Writes CurrentMessage as a numbered *.MSG file: a header built from its fields, then the text,
 * then on request the rest of an oversized text straight from PacketInput. The caller's counter
 * supplies the number, so directories that share a counter share one sequence. Running out of
 * numbers returns 0, while other errors go to ioStop. With continueCopy the text in MessageBuffer
 * is overwritten, so the message can't be used afterwards.
 */
#include "inbound/message_files.h"

#include <cstring>

#include "common/current_message.h"
#include "common/log.h"
#include "config/tables.h"
#include "formats/header_fields.h"
#include "formats/little_endian.h"
#include "formats/packet_header.h"
#include "formats/text_fields.h"
#include "inbound/packet_input.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"

namespace vorlan {
namespace {

void checkedWrite(platform::File& f, const void* data, size_t n) {
  if (n == 0) return;
  if (int e = f.write(data, n)) platform::ioStop(e, "writing " + f.hostPath());
}

}  // namespace

uint16_t writeMessageFile(const std::string& directory, uint16_t& counter, bool continueCopy,
                          uint32_t* textBytes) {
  CurrentMessageState& m = CurrentMessage;
  StoredMessageHeader h;
  h.dateTime = headerField(0, kDateTextLength + 1);
  h.toUserName = headerField(m.toOffset, kUserNameLength + 1);
  h.fromUserName = headerField(m.fromOffset, kUserNameLength + 1);
  h.subject = headerField(m.subjectOffset, kSubjectLength + 1);
  h.destNode = m.destNode;
  h.destNet = m.destNet;
  h.cost = m.cost;
  h.attribute = m.attribute;
  h.destZone = m.destZone;
  NetAddress origin = m.origAddress;
  pointToPointNet(origin);
  h.origZone = origin.zone;
  h.origPoint = origin.point;
  const uint32_t end = messageTextEnd();
  uint32_t body = m.bodyOffset;
  if (body < end && m.MessageBuffer[body] == 0x01) ++body;
  // end >= 5 comes first because the subtraction is unsigned: with end at 3, end - 5 would wrap to
  // 4294967294 and the comparison would read past the text.
  const bool echomail = end >= 5 && body <= end - 5 && std::memcmp(m.MessageBuffer + body, "AREA:", 5) == 0;
  if (echomail) {
    h.origNet = origin.net;
    h.origNode = origin.node;
  } else {
    h.origNet = m.origNet;
    h.origNode = m.origNode;
  }

  platform::File file;
  std::string name;
  const int e = createNextMessageFile(directory, counter, file, name);
  if (e == kNoFreeMessageNumber) {
    logLine("No free message number in " + directory);
    return 0;
  }
  if (e != 0) platform::ioStop(e, "creating " + name);
  platform::consoleWrite("[" + std::to_string(counter) + "]");
  file.setWriteBuffering(true);

  unsigned char header[kStoredHeaderSize];
  encodeStoredHeader(h, header);
  checkedWrite(file, header, sizeof header);
  // The mark tells the netmail scan that this came in a packet, so it is not acted on as the
  // mailer's announcement.
  if (!echomail && readsAsAnnouncement(h)) checkedWrite(file, kTossedMark.data(), kTossedMark.size());
  // Once tossMessage has moved bodyOffset past the AREA: line, only areaLineOffset still leads to
  // it; without that line a later run could not toss the file.
  const uint32_t from = m.areaLineOffset != 0 ? m.areaLineOffset : m.bodyOffset;
  uint32_t written = 0;
  if (from < end) {
    checkedWrite(file, m.MessageBuffer + from, end - from);
    written = end - from;
  }

  if (continueCopy) {
    const uint16_t size = static_cast<uint16_t>(m.bufferSize > 0xFFFF ? 0xFFFF : m.bufferSize);
    while (inputStatus == 0 && size > 0) {
      uint16_t got = 0;
      PacketInput.readString(m.MessageBuffer, size, &got);
      checkedWrite(file, m.MessageBuffer, got);
      written += got;
      // A short read or a final NUL ends the text. got < size is tested first, so a read of 0
      // bytes never indexes got - 1.
      if (got < size || m.MessageBuffer[got - 1] == 0) break;
    }
  }
  if (int e = file.close()) platform::ioStop(e, "closing " + name);
  if (textBytes != nullptr) *textBytes = written;
  return counter;
}

}  // namespace vorlan
