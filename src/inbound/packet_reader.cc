#include "inbound/packet_reader.h"

#include <cstring>

#include "common/current_message.h"
#include "common/log.h"
#include "common/run_summary.h"
#include "config/packet_origin.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/message_numbers.h"
#include "formats/packed_message.h"
#include "formats/text_fields.h"
#include "inbound/directory_sweep.h"
#include "inbound/echomail_tossing.h"
#include "inbound/oversized_messages.h"
#include "inbound/packet_input.h"
#include "msgbase/message_base.h"
#include "outbound/forwarded_mail.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_tree.h"
#include "platform/module_state.h"
#include "platform/path.h"

namespace vorlan {

PacketReaderState packetReader;

void resetPacketReader() {
  packetReader = PacketReaderState();
  resetDirectorySweep();
}

namespace {

const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "packet reader", resetPacketReader);

void setOrigin(const unsigned char* header) {
  PacketOrigin origin = decodePacketOrigin(header);
  CurrentMessage.origAddress = origin.address;
  CurrentMessage.zoneUnknown = origin.zoneUnknown;
  pointNetToPoint(CurrentMessage.origAddress);
  CurrentMessage.origZone = origin.origZone;
  CurrentMessage.destZone = origin.destZone;
}

bool passesSecurity(const unsigned char* header) {
  const NodeRecord* node = findNode(CurrentMessage.origAddress);
  if (node == nullptr) return false;
  if (node->password.empty()) return true;
  std::string password = fieldToString(header + 26, kPacketPasswordLength);
  upperCase(password);
  return password == node->password;
}

// A stored copy of the packet is what a later run needs; a packet that
// neither deletes nor moves must not be found again by the same sweep.
// `why` says in words what was wrong with it, for the line after the
// bad-packet line.
void setAside(const std::string& directory, const std::string& name, const std::string& why) {
  logLine(name + " is a bad packet!");
  logAt(kLogRun, name + ": " + why + "; vlshow packet shows it");
  ++runSummary.badPackets;
  int error = 0;
  if (!moveFile(directory + name, settings.HOLDPATH + name, &error)) {
    logLine(name + " could not be moved to " + settings.HOLDPATH + ", left in place");
    logMoveFailure(name, error);
    passOver(directory + name);
  }
}

}  // namespace

void tossPackets(const std::string& directory, const std::string& pattern) {
  sweepFiles(directory, pattern, tossPacket);
  // The packets tossed go before another sweep could find them again.
  secureForwardedMail();
}

void tossPacket(const std::string& directory, const std::string& name) { tossPacket(directory, name, name); }

void tossPacket(const std::string& directory, const std::string& name, const std::string& diskName) {
  platform::consoleLineEnd();
  platform::consoleWrite(name + ":");
  platform::consoleLineEnd();

  const std::string path = directory + name;
  packetReader.packetName = name;
  bool bad = false;
  std::string why;
  const std::string diskPath = directory + diskName;
  PacketInput.assign(diskPath);
  if (inputStatus == 0) PacketInput.open();
  if (inputStatus != 0) why = "it cannot be opened: " + platform::dosErrorMeaning(inputStatus);
  if (inputStatus == 0) {
    unsigned char* header = packetReader.packetHeader;
    uint16_t got = 0;
    PacketInput.readBlock(header, kPacketHeaderSize, &got);
    bool invalid = inputStatus != 0 || !packetHeaderValid(header, got);
    if (invalid && inputStatus == 0) {
      why = got < kPacketHeaderSize ? "it is shorter than a packet header"
                                    : "its header is no type 2 packet header";
    }
    if (!invalid) setOrigin(header);
    if (settings.SECURE && !invalid && !passesSecurity(header)) {
      logLine("*** Security violation in " + name + "! ***");
      why = "its sender is no known link or its password is wrong (SECURE)";
      invalid = true;
    }
    if (!invalid) {
      ++runSummary.packetsRead;
      logAt(kLogDetail, "Tossing packet " + name);
    }
    bad = invalid;
    if (!invalid) {
      for (uint16_t number = 1;; ++number) {
        if (readPackedMessage(number, bad) || inputStatus != 0) break;
      }
    }
    // A read error must not be hidden by the successful close after it.
    if (inputStatus != 0) {
      bad = true;
      why = "reading it failed: " + platform::dosErrorMeaning(inputStatus);
    }
    PacketInput.close();
  }
  // What was forwarded from it must not live only in memory once it is gone
  // or set aside.
  if (bad || inputStatus != 0) {
    secureForwardedMail();
    if (why.empty()) {
      why = "a message in it is cut short or damaged, or could not be stored; the messages "
            "before it were tossed";
    }
    setAside(directory, name, why);
    return;
  }
  // Under MULTI another program waits for the base no longer than one
  // inbound packet, as when each packet ended in a secured point.
  unlockMessageInfo();
  // Deleted at the next secured point, with the packets after it; till then
  // the sweeps pass over it.
  afterForwardedMailSecured([name, path, diskPath] {
    if (int e = platform::deleteFile(diskPath)) {
      logLine(name + " could not be deleted, left in place");
      logAt(kLogRun, name + ": deleting " + path + " failed: " + platform::dosErrorMeaning(e));
      passOver(path);
      return;
    }
    forgetPassedOver(path);
  });
}

namespace {

// Date, to-name, from-name and subject, each with its NUL.
constexpr uint32_t kHeaderStringSizes[] = {20, 36, 36, 72};

// A header string that lost its NUL runs on into the next one, and the last
// of them into the text. It shows by filling its field without a NUL, or,
// when the run-on is short, by a line break or a kludge's ^A that only text
// holds: then the packet is bad, and nothing of the message is stored.
bool hasRunOn(const unsigned char* s, uint16_t n, bool ended, bool fieldFull) {
  if (!ended && fieldFull) return true;
  for (uint16_t i = 0; i < n; ++i) {
    if (s[i] == 0x0D || s[i] == 0x0A || s[i] == 0x01) return true;
  }
  return false;
}

}  // namespace

bool readPackedMessage(uint16_t number, bool& bad) {
  CurrentMessageState& m = CurrentMessage;
  unsigned char packed[kPackedHeaderSize];
  uint16_t got = 0;
  PacketInput.readBlock(packed, kPackedHeaderSize, &got);
  const PackedHeaderVerdict verdict = judgePackedHeader(packed, got);
  if (verdict != PackedHeaderVerdict::kMessage) {
    if (verdict == PackedHeaderVerdict::kBadPacket || !PacketInput.atEnd()) bad = true;
    return true;
  }
  ++runSummary.messagesRead;
  const PackedMessageHeader h = decodePackedHeader(packed);
  m.msgType = h.msgType;
  m.origNode = h.origNode;
  m.destNode = h.destNode;
  m.origNet = h.origNet;
  m.destNet = h.destNet;
  m.attribute = h.attribute;
  m.cost = h.cost;

  std::string label = std::to_string(number);
  if (label.size() < 4) label.insert(0, 4 - label.size(), ' ');
  platform::consoleWrite(label + ": ");

  const uint32_t size = m.bufferSize;
  uint32_t total = 0;
  bool complete = true;  // every string ended with its NUL
  uint16_t* const offsets[] = {&m.toOffset, &m.fromOffset, &m.subjectOffset, &m.bodyOffset};
  for (int field = 0; field < 5; ++field) {
    if (inputStatus == 0) {
      uint32_t room = size - total;
      // The header strings within their FTS-0001 sizes, NUL included: one
      // that runs on would swallow the next and, in the end, the text.
      if (field < 4 && room > kHeaderStringSizes[field]) room = kHeaderStringSizes[field];
      uint16_t n = 0;
      PacketInput.readString(m.MessageBuffer + total, static_cast<uint16_t>(room > 0xFFFF ? 0xFFFF : room), &n);
      total += n;
      const bool ended = n > 0 && m.MessageBuffer[total - 1] == 0;
      if (!ended && (PacketInput.atEnd() || inputStatus != 0)) complete = false;
      if (field < 4 && hasRunOn(m.MessageBuffer + total - n, n, ended, room == kHeaderStringSizes[field])) {
        platform::consoleWrite("*** header string without its NUL ***");
        platform::consoleLineEnd();
        bad = true;
        return true;
      }
    } else {
      complete = false;
    }
    if (field < 4) *offsets[field] = static_cast<uint16_t>(total);
  }
  m.textLength = static_cast<uint16_t>(total);
  m.areaLineOffset = 0;
  m.seenByOffset = 0;
  m.pathOffset = 0;

  // A message cut off by the end of the file is handled with what came, like
  // one cut off by a read error, and the packet is kept as bad.
  if (!complete) bad = true;

  beginTossing();
  if (size > 0 && total >= size && m.MessageBuffer[total - 1] != 0) {
    platform::consoleWrite("*** message too large ***");
    platform::consoleLineEnd();
    setAsideTooLarge(packetReader.packetName, number);
    if (tossingFailed()) {
      // The rest of its text is still unread: what follows is no message.
      platform::consoleLineEnd();
      bad = true;
      return true;
    }
  } else {
    tossMessage();
  }
  if (tossingFailed()) bad = true;
  platform::consoleLineEnd();
  return false;
}

}  // namespace vorlan
