#include "outbound/seen_by.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/current_message.h"
#include "config/address_parser.h"
#include "config/settings.h"
#include "outbound/packet_slots.h"
#include "platform/exit.h"
#include "platform/module_state.h"

namespace vorlan {

SeenByState seenByState;

void resetSeenBy() { seenByState = SeenByState(); }

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "seen-by", resetSeenBy);
}  // namespace

void holdMessageLists() {
  seenByState.held = true;
  seenByState.lists.valid = false;
}

void releaseMessageLists() {
  seenByState.held = false;
  seenByState.lists.valid = false;
}

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kSoftCr = 0x8D;
constexpr size_t kMaxToken = 255;

bool inTokenSet(unsigned char c) {
  return c == '-' || c == '.' || c == '/' || (c >= '0' && c <= ':') || c == '@' ||
         (c >= 'A' && c <= 'Z');
}

bool sameZoneAndDomain(const NetAddress& a, const NetAddress& b) {
  return a.zone == b.zone && a.domain == b.domain;
}

bool sameFullAddress(const NetAddress& a, const NetAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         a.domain == b.domain;
}

// With `c`, the byte just read, starting a line: reads on through `keyword`
// and the one byte after it. False when the bytes are not the keyword.
bool passKeyword(const unsigned char* b, uint32_t end, uint32_t& pos, unsigned char c,
                 std::string_view keyword) {
  for (size_t k = 0;;) {
    if (k >= keyword.size() || c != static_cast<unsigned char>(keyword[k])) return false;
    if (++k == keyword.size()) {
      if (pos < end) ++pos;
      return true;
    }
    c = pos < end ? b[pos++] : 0;
  }
}

// Steps over blanks, line ends and the keyword of each further list line to
// the next token, and returns its first character (read). 0 when the list
// ends before it: `pos` is then where it ended.
unsigned char nextTokenStart(const unsigned char* b, uint32_t end, uint32_t& pos,
                             std::string_view keyword) {
  for (;;) {
    const uint32_t itemStart = pos;
    const unsigned char c = pos < end ? b[pos++] : 0;
    if (c == kLf || c == kCr || c == ' ' || c == kSoftCr) continue;
    if ((c == 0x01 || c == 'S') && passKeyword(b, end, pos, c, keyword)) continue;
    if (c >= '0' && c <= '9') return c;
    pos = itemStart;
    return 0;
  }
}

uint16_t number16(uint32_t v) { return static_cast<uint16_t>(v > 0x7FFFFFFF ? 0 : v & 0xFFFF); }

// Reads a list's entries in place: `address` is the entry before the next
// one and, once that is read, the entry itself.
struct ListReader {
  ListReader(std::string_view k, uint32_t start, const NetAddress& before)
      : keyword(k), pos(start), address(before) {}
  bool next();
  // Any token: consumed whole, but only its start is parsed (no address
  // text is longer than a line), by the general address parser.
  void readAnyToken(uint32_t tokenStart);

  const unsigned char* const b = CurrentMessage.MessageBuffer;
  const uint32_t end = messageTextEnd();
  const std::string_view keyword;
  uint32_t pos;
  NetAddress address;
  // The domain is the one its zone has (or the zone has none): a plain
  // token, which keeps zone and domain, need not look it up again.
  bool domainChecked = false;
  bool domainChanged = true;
};

// False when the list ends: `pos` is then where it ended.
bool ListReader::next() {
  unsigned char c = nextTokenStart(b, end, pos, keyword);
  if (c == 0) return false;
  const uint32_t tokenStart = pos - 1;
  // Nearly every token is "node" or "net/node": read here straight from the
  // buffer, with what the general parser would make of it. Anything else,
  // or a number too long for that, goes to the general parser from the start.
  uint32_t parts[2] = {0, 0};
  int slashes = 0;
  for (size_t length = 0;; c = pos < end ? b[pos++] : 0) {
    if (c >= '0' && c <= '9') {
      uint32_t& v = parts[slashes];
      if (v > 0x7FFFFFFF / 10) break;
      v = v * 10 + static_cast<uint32_t>(c - '0');
    } else if (c == '/' && slashes == 0) {
      slashes = 1;
    } else {
      if (inTokenSet(c)) break;
      address.point = 0;
      if (slashes == 1) address.net = number16(parts[0]);
      address.node = number16(parts[slashes]);
      if (!domainChecked && (address.domain.empty() || !zoneHasDomain(address.zone, address.domain))) {
        address.domain = domainOfZone(address.zone);
        domainChanged = true;
      }
      domainChecked = true;
      return true;
    }
    if (++length >= kMaxToken) break;
  }
  readAnyToken(tokenStart);
  return true;
}

void ListReader::readAnyToken(uint32_t tokenStart) {
  pos = tokenStart;
  char token[kMaxToken];
  size_t length = 0;
  for (unsigned char c = b[pos++]; inTokenSet(c); c = pos < end ? b[pos++] : 0) {
    if (length < kMaxToken) token[length++] = static_cast<char>(c);
  }
  address = parseAddress(std::string_view(token, length), address);
  domainChecked = false;
  domainChanged = true;
}

}  // namespace

void nextListAddress(uint16_t& position, std::string_view keyword, NetAddress& result,
                     NetAddress& previous, bool& done) {
  if (position == 0) done = true;
  if (done) return;
  ListReader r(keyword, position, previous);
  done = !r.next();
  position = static_cast<uint16_t>(r.pos);
  if (done) return;
  result = r.address;
  previous = r.address;
}

namespace {

// Hands the reader at each entry of the message's list lines under
// `keyword` (from `start`) to `take`, the first entry taking what it leaves
// out from the sender; returns where the lines ended.
template <typename Take>
uint16_t readList(std::string_view keyword, uint16_t start, Take&& take) {
  if (start == 0) return 0;
  ListReader r(keyword, start, CurrentMessage.origAddress);
  while (r.next()) take(r);
  return static_cast<uint16_t>(r.pos);
}

// An entry as the rebuilt lines carry it: point-net form; false for one on
// the point net, which is left out.
bool carried(const NetAddress& a, SeenByEntry& out) {
  out = a.point != 0 ? SeenByEntry{settings.POINTNET, a.point} : SeenByEntry{a.net, a.node};
  return settings.POINTNET == 0 || out.net != settings.POINTNET;
}

void readLists(MessageLists& l) {
  const CurrentMessageState& m = CurrentMessage;
  l.origAddress = m.origAddress;
  l.seenByStart = m.seenByOffset;
  l.pathStart = m.pathOffset;
  l.domains.clear();
  l.seenBy.clear();
  l.ownSeenBy.clear();
  l.path.clear();
  l.seenByLines.valid = false;
  l.pathLines.valid = false;
  SeenByEntry e;
  l.seenByStop = readList(kSeenByKeyword, m.seenByOffset, [&](ListReader& r) {
    const NetAddress& a = r.address;
    if (r.domainChanged) {
      l.domains.push_back(a.domain);
      r.domainChanged = false;
    }
    l.seenBy.push_back(ListAddress{a.zone, a.net, a.node, a.point, static_cast<uint16_t>(l.domains.size() - 1)});
    if (carried(a, e)) l.ownSeenBy.push_back(e);
  });
  l.pathStop = readList(kPathKeyword, m.pathOffset, [&](ListReader& r) {
    if (carried(r.address, e)) l.path.push_back(e);
  });
}

MessageLists& currentLists() {
  MessageLists& l = seenByState.lists;
  const CurrentMessageState& m = CurrentMessage;
  if (!seenByState.held || !l.valid || l.seenByStart != m.seenByOffset ||
      l.pathStart != m.pathOffset || !sameFullAddress(l.origAddress, m.origAddress)) {
    readLists(l);
    l.valid = seenByState.held;
  }
  return l;
}

}  // namespace

const MessageLists& messageLists() { return currentLists(); }

void PacketOut::write(const void* data, size_t n) {
  if (n == 0) return;
  if (memory != nullptr) {
    memory->append(static_cast<const char*>(data), n);
    return;
  }
  if (int e = file->write(data, n)) packetFileStop(e, "writing " + file->hostPath());
}

void PacketOut::writeText(uint32_t from, uint32_t to) {
  to = std::min(to, messageTextEnd());
  if (from < to) write(CurrentMessage.MessageBuffer + from, to - from);
}

namespace {

// Digits of `value` written to the end of `end`; returns where they start.
char* decimalBefore(char* end, unsigned value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

void startListLine(ListLine& line) {
  std::memcpy(line.text, line.keyword.data(), line.keyword.size());
  line.used = line.keyword.size();
}

}  // namespace

void appendListEntry(PacketOut& packet, ListLine& line, SeenByEntry entry) {
  char text[16];
  char* const end = text + sizeof text;
  char* const node = decimalBefore(end, entry.node);
  // The net only where it changes: every line begins with a full net/node.
  auto withNet = [&] {
    node[-1] = '/';
    return decimalBefore(node - 1, entry.net);
  };
  const bool lineStart = line.used == 0;
  char* start = lineStart || entry.net != line.lastNet ? withNet() : node;
  if (lineStart) startListLine(line);
  if (line.used + static_cast<size_t>(end - start) > kListLineWidth) {
    flushListLine(packet, line);
    startListLine(line);
    if (start == node) start = withNet();
  }
  line.text[line.used++] = ' ';
  std::memcpy(line.text + line.used, start, static_cast<size_t>(end - start));
  line.used += static_cast<size_t>(end - start);
  line.lastNet = entry.net;
}

void flushListLine(PacketOut& packet, ListLine& line) {
  if (line.used == 0) return;
  line.text[line.used++] = static_cast<char>(kCr);
  packet.write(line.text, line.used);
  line.used = 0;
}

namespace {

struct EntryLess {
  bool operator()(const SeenByEntry& a, const SeenByEntry& b) const {
    return a.net != b.net ? a.net < b.net : a.node < b.node;
  }
};

// Collects the SEEN-BY set of destination `dest`; counts only when `store`
// is null.
size_t collectEntries(const MessageLists& l, const AreaRecord& area, const NetAddress& dest,
                      bool withOwn, SeenByEntry* store) {
  size_t n = 0;
  if (withOwn) {
    if (store != nullptr) std::copy(l.ownSeenBy.begin(), l.ownSeenBy.end(), store);
    n = l.ownSeenBy.size();
  }
  auto take = [&](NetAddress a) {
    pointToPointNet(a);
    if (store != nullptr) store[n] = SeenByEntry{a.net, a.node};
    ++n;
  };
  for (const auto& aka : tables.akas) {
    if (sameZoneAndDomain(aka->address, dest) && aka->address.point == 0) take(aka->address);
  }
  if (dest.point != 0) {
    // Without a point net the point would stand as "0/point", which names no
    // system; its boss, among the AKAs above, stands for it.
    if (settings.POINTNET != 0) take(dest);
  } else {
    for (const NodeRecord* other : area.nodes) {
      if (sameZoneAndDomain(other->address, dest) && other->address.point == 0) {
        take(other->address);
      }
    }
  }
  return n;
}

// The SEEN-BY array, whose failure the caller handles.
std::unique_ptr<SeenByEntry[]> allocateEntries(size_t n) {
  if (platform::checkedAllocationRefused()) return nullptr;
  platform::HeapCheckedByCaller checked;
  return std::unique_ptr<SeenByEntry[]>(new (std::nothrow) SeenByEntry[n == 0 ? 1 : n]);
}

// The SEEN-BY lines alone, sorted, an entry repeated only once. Returns
// false when an allocation failed on the way, so that the result is not one
// to share.
bool buildSeenByLines(PacketOut& packet, const MessageLists& l, const AreaRecord& area,
                      const NetAddress& dest, bool withOwn) {
  bool complete = true;
  size_t n = collectEntries(l, area, dest, withOwn, nullptr);
  std::unique_ptr<SeenByEntry[]> entries = allocateEntries(n);
  if (entries == nullptr && withOwn) {
    complete = false;
    withOwn = false;
    n = collectEntries(l, area, dest, false, nullptr);
    entries = allocateEntries(n);
  }
  if (entries == nullptr) return false;
  collectEntries(l, area, dest, withOwn, entries.get());
  std::sort(entries.get(), entries.get() + n, EntryLess());
  ListLine line(kSeenByKeyword);
  for (size_t i = 0; i < n; ++i) {
    const SeenByEntry& e = entries[i];
    if (i > 0 && e.net == entries[i - 1].net && e.node == entries[i - 1].node) continue;
    appendListEntry(packet, line, e);
  }
  flushListLine(packet, line);
  return complete;
}

}  // namespace

void writeSeenBy(PacketOut& packet, const AreaRecord& area, const NodeRecord& node) {
  const CurrentMessageState& m = CurrentMessage;
  const NetAddress& dest = node.address;
  const bool withOwn = sameZoneAndDomain(m.origAddress, dest) && dest.point == 0 && !settings.TINYSEEN;
  MessageLists& l = currentLists();
  SharedLines& lines = l.seenByLines;
  // A point's set names the point itself, so only node destinations share.
  if (!lines.valid || dest.point != 0 || lines.withOwn != withOwn || !sameZoneAndDomain(lines.key, dest)) {
    lines.text.clear();
    PacketOut held;
    held.memory = &lines.text;
    const bool complete = buildSeenByLines(held, l, area, dest, withOwn);
    lines.valid = complete && dest.point == 0;
    lines.key = dest;
    lines.withOwn = withOwn;
  }
  packet.write(lines.text);
  if (withOwn && l.seenByStop < m.pathOffset) packet.writeText(l.seenByStop, m.pathOffset);
}

void writePath(PacketOut& packet, const NetAddress& aka) {
  MessageLists& l = currentLists();
  SharedLines& lines = l.pathLines;
  if (!lines.valid || !sameFullAddress(lines.key, aka)) {
    lines.text.clear();
    PacketOut held;
    held.memory = &lines.text;
    ListLine line(kPathKeyword);
    for (const SeenByEntry& e : l.path) appendListEntry(held, line, e);
    // A system that is itself a point for this destination does not add itself.
    if (aka.point == 0) appendListEntry(held, line, SeenByEntry{aka.net, aka.node});
    flushListLine(held, line);
    lines.valid = true;
    lines.key = aka;
  }
  packet.write(lines.text);
  const uint32_t end = messageTextEnd();
  if (l.pathStop > 0 && end > 0 && l.pathStop < end - 1) packet.writeText(l.pathStop, end - 1);
}

}  // namespace vorlan
