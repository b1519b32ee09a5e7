// SEEN-BY and PATH lines parsed and rebuilt from arbitrary text: the bytes are
// the message text in a MessageBuffer of exactly their size, the line offsets
// are found as tossing finds them, and the lists are rebuilt for a node and for
// a point destination into memory. Every rebuilt list line must keep its width,
// and the lines shared while forwardMessage walks the nodes must be the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/current_message.h"
#include "config/address_parser.h"
#include "config/settings.h"
#include "config/tables.h"
#include "outbound/seen_by.h"

namespace {

using namespace vorlan;

AreaRecord* area = nullptr;

void setUpTablesOnce() {
  if (area != nullptr) return;
  resetSettings();
  resetTables();
  settings.POINTNET = 999;
  SetPrimary(parseAddress("1:100/1", NetAddress()));
  area = findOrAddArea("FUZZ");
  for (const char* n : {"1:100/7", "1:200/3", "1:100/1.5", "2:5/6"}) {
    addNodeToArea(parseAddress(n, NetAddress()), area);
  }
}

// The rebuilt SEEN-BY lines come first: none may pass 76 characters. (Text
// copied after them never starts with the full keyword: the list reader
// would have taken it.)
void checkLines(const std::string& out) {
  size_t start = 0;
  while (out.compare(start, 8, "SEEN-BY:") == 0) {
    size_t cr = out.find('\r', start);
    if (cr == std::string::npos || cr - start > 76) __builtin_trap();
    start = cr + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpTablesOnce();
  if (size == 0 || size > 65535) return 0;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
  std::memcpy(buffer.get(), data, size);
  CurrentMessageState& m = CurrentMessage;
  m = CurrentMessageState();
  m.MessageBuffer = buffer.get();
  m.bufferSize = static_cast<uint32_t>(size);
  m.textLength = static_cast<uint16_t>(size);
  m.origAddress = parseAddress("1:100/5", NetAddress());
  m.bodyOffset = static_cast<uint16_t>(data[0] % size);
  findTearAndOrigin();
  const uint16_t from = m.originOffset ? m.originOffset : m.tearOffset ? m.tearOffset : m.bodyOffset;
  m.seenByOffset = findLine(from, "SEEN-BY:");
  m.pathOffset = findLine(m.seenByOffset ? m.seenByOffset : from, "\x01PATH:");
  const uint16_t last = static_cast<uint16_t>(size - 1);
  if (m.seenByOffset == 0) m.seenByOffset = m.pathOffset != 0 ? m.pathOffset : last;
  if (m.pathOffset == 0) m.pathOffset = last;

  for (const NodeRecord* node : area->nodes) {
    std::string out;
    PacketOut packet;
    packet.memory = &out;
    writeSeenBy(packet, *area, *node);
    writePath(packet, *node, parseAddress("1:100/1", NetAddress()));
    checkLines(out);
    // The lines shared while forwardMessage walks the nodes come from a
    // reader of their own: they must be the same.
    std::string shared;
    PacketOut sharedPacket;
    sharedPacket.memory = &shared;
    beginListLineCache();
    writeSeenBy(sharedPacket, *area, *node);
    writePath(sharedPacket, *node, parseAddress("1:100/1", NetAddress()));
    endListLineCache();
    if (shared != out) __builtin_trap();
  }
  m.MessageBuffer = nullptr;
  m.bufferSize = 0;
  m.textLength = 0;
  return 0;
}
