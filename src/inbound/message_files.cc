#include "inbound/message_files.h"

#include <cstring>

#include "common/current_message.h"
#include "common/little_endian.h"
#include "common/log.h"
#include "config/tables.h"
#include "inbound/packet_format.h"
#include "inbound/packet_input.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"

namespace vorlan {
namespace {

struct TextField {
  size_t offset;
  size_t width;
};
constexpr TextField kFrom{0, 36}, kTo{36, 36}, kSubject{72, 72}, kDate{144, 20};

void putField(unsigned char* out, TextField f, const std::string& text) {
  std::memcpy(out + f.offset, text.data(), text.size() < f.width ? text.size() : f.width);
}

std::string getField(const unsigned char* in, TextField f) {
  std::string s;
  for (size_t i = 0; i < f.width && in[f.offset + i] != 0; ++i) {
    s.push_back(static_cast<char>(in[f.offset + i]));
  }
  return s;
}

// The decimal number of a name up to its first ".", or 0 when it is none.
uint32_t messageNumberOf(const std::string& name) {
  size_t dot = name.find('.');
  std::string stem = name.substr(0, dot);
  if (stem.empty() || stem.size() > 9) return 0;
  uint32_t value = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

void checkedWrite(platform::File& f, const void* data, size_t n) {
  if (n == 0) return;
  if (int e = f.write(data, n)) platform::ioStop(e, "writing " + f.hostPath());
}

}  // namespace

bool readsAsAnnouncement(const StoredMessageHeader& h) {
  return upperCased(h.fromUserName) == "ARCMAIL" && (h.attribute & kStoredFileAttached) != 0;
}

void encodeStoredHeader(const StoredMessageHeader& h, unsigned char out[kStoredHeaderSize]) {
  std::memset(out, 0, kStoredHeaderSize);
  putField(out, kFrom, h.fromUserName);
  putField(out, kTo, h.toUserName);
  putField(out, kSubject, h.subject);
  putField(out, kDate, h.dateTime);
  const uint16_t words[] = {h.timesRead, h.destNode,  h.origNode,  h.cost,    h.origNet,
                            h.destNet,   h.destZone,  h.origZone,  h.destPoint, h.origPoint,
                            h.replyTo,   h.attribute, h.nextReply};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) store16(out + 164 + 2 * i, words[i]);
}

StoredMessageHeader decodeStoredHeader(const unsigned char in[kStoredHeaderSize]) {
  StoredMessageHeader h;
  h.fromUserName = getField(in, kFrom);
  h.toUserName = getField(in, kTo);
  h.subject = getField(in, kSubject);
  h.dateTime = getField(in, kDate);
  uint16_t* words[] = {&h.timesRead, &h.destNode,  &h.origNode,  &h.cost,    &h.origNet,
                       &h.destNet,   &h.destZone,  &h.origZone,  &h.destPoint, &h.origPoint,
                       &h.replyTo,   &h.attribute, &h.nextReply};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) *words[i] = load16(in + 164 + 2 * i);
  return h;
}

void highestMessageNumber(const std::string& directory, uint16_t& counter) {
  if (counter != 0) return;
  for (const std::string& name : platform::findNormalFiles(directory + "*.MSG")) {
    uint32_t n = messageNumberOf(name);
    if (n >= 1 && n <= kHighestStoredMessageNumber && n > counter) counter = static_cast<uint16_t>(n);
  }
}

uint16_t writeMessageFile(const std::string& directory, uint16_t& counter, bool continueCopy) {
  CurrentMessageState& m = CurrentMessage;
  StoredMessageHeader h;
  h.dateTime = headerField(0, 20);
  h.toUserName = headerField(m.toOffset, 36);
  h.fromUserName = headerField(m.fromOffset, 36);
  h.subject = headerField(m.subjectOffset, 72);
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
  const bool echomail = end >= 5 && body <= end - 5 && std::memcmp(m.MessageBuffer + body, "AREA:", 5) == 0;
  if (echomail) {
    h.origNet = origin.net;
    h.origNode = origin.node;
  } else {
    h.origNet = m.origNet;
    h.origNode = m.origNode;
  }

  highestMessageNumber(directory, counter);
  platform::File file;
  std::string name;
  for (;;) {
    if (counter >= kHighestStoredMessageNumber) {
      // Numbers are not wrapped: a low free number would sort a new message
      // before old ones, and every taken one belongs to somebody.
      logLine("No free message number in " + directory);
      return 0;
    }
    ++counter;
    name = directory + std::to_string(counter) + ".MSG";
    int e = file.open(name, platform::OpenMode::kCreateNew);
    if (e == 0) break;
    if (e != platform::kFileExists) {
      platform::ioStop(e, "creating " + name);
    }
  }
  platform::consoleWrite("[" + std::to_string(counter) + "]");
  file.setWriteBuffering(true);

  unsigned char header[kStoredHeaderSize];
  encodeStoredHeader(h, header);
  checkedWrite(file, header, sizeof header);
  if (!echomail && readsAsAnnouncement(h)) checkedWrite(file, kTossedMark.data(), kTossedMark.size());
  const uint32_t from = m.areaLineOffset != 0 ? m.areaLineOffset : m.bodyOffset;
  if (from < end) checkedWrite(file, m.MessageBuffer + from, end - from);

  if (continueCopy) {
    const uint16_t size = static_cast<uint16_t>(m.bufferSize > 0xFFFF ? 0xFFFF : m.bufferSize);
    while (inputStatus == 0 && size > 0) {
      uint16_t got = 0;
      PacketInput.readString(m.MessageBuffer, size, &got);
      checkedWrite(file, m.MessageBuffer, got);
      if (got < size || m.MessageBuffer[got - 1] == 0) break;
    }
  }
  if (int e = file.close()) platform::ioStop(e, "closing " + name);
  return counter;
}

}  // namespace vorlan
