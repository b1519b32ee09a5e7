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

namespace vorlan {

SeenByState seenByState;

void resetSeenBy() { seenByState = SeenByState(); }

void beginListLineCache() {
  seenByState.caching = true;
  seenByState.seenBy.valid = false;
  seenByState.path.valid = false;
  seenByState.own.valid = false;
}

void endListLineCache() {
  seenByState.caching = false;
  seenByState.seenBy.valid = false;
  seenByState.path.valid = false;
  seenByState.own.valid = false;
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

struct EntryLess {
  bool operator()(const SeenByEntry& a, const SeenByEntry& b) const {
    return a.net != b.net ? a.net < b.net : a.node < b.node;
  }
};

// Collects the SEEN-BY set of one destination; counts only when `store` is
// null. *stop receives where the message's own list ended when it was read.
bool sameFullAddress(const NetAddress& a, const NetAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         a.domain == b.domain;
}

// Hands each entry of the message's own list lines (SEEN-BY or PATH, from
// `start`) to `take`, point-to-net applied and the point net left out;
// returns where the lines ended.
template <typename Take>
uint16_t forEachListEntry(std::string_view keyword, uint16_t start, Take&& take) {
  uint16_t position = start;
  NetAddress previous = CurrentMessage.origAddress;
  NetAddress result;
  bool done = false;
  for (;;) {
    nextListAddress(position, keyword, result, previous, done);
    if (done) break;
    NetAddress a = result;
    pointToPointNet(a);
    if (settings.POINTNET != 0 && a.net == settings.POINTNET) continue;
    take(a);
  }
  return position;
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

// The own SEEN-BY entries when every token is "node" or "net/node", as
// nearly always: the walk of nextListAddress with the tokens read straight
// into entries, no address built per entry. False at the first other token,
// or one that needs the general parser; the caller reads the lines again then.
bool readPlainEntries(uint16_t start, std::vector<SeenByEntry>& out, uint16_t& stop) {
  const unsigned char* b = CurrentMessage.MessageBuffer;
  const uint32_t end = messageTextEnd();
  const uint16_t pointNet = settings.POINTNET;
  uint16_t net = CurrentMessage.origAddress.net;
  uint32_t pos = start;
  auto next = [&]() -> unsigned char { return pos < end ? b[pos++] : 0; };
  auto number16 = [](uint32_t v) { return static_cast<uint16_t>(v > 0x7FFFFFFF ? 0 : v & 0xFFFF); };
  for (unsigned char c; pos != 0 && (c = nextTokenStart(b, end, pos, kSeenByKeyword)) != 0;) {
    uint32_t parts[2] = {0, 0};
    int slashes = 0;
    size_t length = 0;
    for (;;) {
      if (c >= '0' && c <= '9') {
        uint32_t& v = parts[slashes];
        if (v > 0x7FFFFFFF / 10) return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
      } else if (c == '/') {
        if (++slashes > 1) return false;
      } else if (inTokenSet(c)) {
        return false;
      } else {
        break;
      }
      if (++length >= kMaxToken) return false;
      c = next();
    }
    uint16_t node;
    if (slashes == 1) {
      net = number16(parts[0]);
      node = number16(parts[1]);
    } else {
      node = number16(parts[0]);
    }
    if (pointNet == 0 || net != pointNet) out.push_back(SeenByEntry{net, node});
  }
  stop = static_cast<uint16_t>(pos);
  return true;
}

// Reads the message's own entries into seenByState.own, unless they are
// there already. False when there was no room for them: the caller reads the
// lines itself then.
bool readOwnEntries() {
  SeenByState::OwnEntries& own = seenByState.own;
  const CurrentMessageState& m = CurrentMessage;
  if (own.valid && own.start == m.seenByOffset && sameFullAddress(own.origAddress, m.origAddress)) return true;
  own.valid = false;
  if (!seenByState.caching) return false;
  platform::HeapCheckedByCaller checked;
  try {
    own.entries.clear();
    if (!readPlainEntries(m.seenByOffset, own.entries, own.stop)) {
      own.entries.clear();
      own.stop = forEachListEntry(kSeenByKeyword, m.seenByOffset, [&](const NetAddress& a) {
        own.entries.push_back(SeenByEntry{a.net, a.node});
      });
    }
  } catch (const std::bad_alloc&) {
    own.entries = std::vector<SeenByEntry>();
    return false;
  }
  own.start = m.seenByOffset;
  own.origAddress = m.origAddress;
  own.valid = true;
  return true;
}

size_t collectEntries(const AreaRecord& area, const NetAddress& dest, bool withOwn,
                      SeenByEntry* store, uint16_t* stop) {
  size_t n = 0;
  auto take = [&](NetAddress a) {
    pointToPointNet(a);
    if (store != nullptr) store[n] = SeenByEntry{a.net, a.node};
    ++n;
  };
  if (withOwn && readOwnEntries()) {
    const std::vector<SeenByEntry>& own = seenByState.own.entries;
    if (store != nullptr) std::copy(own.begin(), own.end(), store);
    n = own.size();
    *stop = seenByState.own.stop;
  } else if (withOwn) {
    *stop = forEachListEntry(kSeenByKeyword, CurrentMessage.seenByOffset, take);
  }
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

std::unique_ptr<SeenByEntry[]> allocateEntries(size_t n) {
  if (seenByState.failAllocations > 0) {
    --seenByState.failAllocations;
    return nullptr;
  }
  return std::unique_ptr<SeenByEntry[]>(new (std::nothrow) SeenByEntry[n == 0 ? 1 : n]);
}

}  // namespace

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

// Nearly every entry of a list is "node" or "net/node": read without the
// general parser's searches for ':', '.' and '@', with the same result.
NetAddress parseListToken(std::string_view token, const NetAddress& previous) {
  uint32_t parts[2] = {0, 0};
  int slashes = 0;
  bool tooLong = false;
  for (char c : token) {
    if (c == '/') {
      if (++slashes > 1) return parseAddress(token, previous);
    } else if (c >= '0' && c <= '9') {
      uint32_t& v = parts[slashes];
      if (v > 0x7FFFFFFF / 10) tooLong = true;
      v = v * 10 + static_cast<uint32_t>(c - '0');
    } else {
      return parseAddress(token, previous);
    }
  }
  if (tooLong) return parseAddress(token, previous);
  NetAddress r = previous;
  r.point = 0;
  auto number16 = [](uint32_t v) { return static_cast<uint16_t>(v > 0x7FFFFFFF ? 0 : v & 0xFFFF); };
  if (slashes == 1) {
    r.net = number16(parts[0]);
    r.node = number16(parts[1]);
  } else {
    r.node = number16(parts[0]);
  }
  if (r.domain.empty() || !zoneHasDomain(r.zone, r.domain)) r.domain = domainOfZone(r.zone);
  return r;
}

}  // namespace

void nextListAddress(uint16_t& position, std::string_view keyword, NetAddress& result,
                     NetAddress& previous, bool& done) {
  const unsigned char* b = CurrentMessage.MessageBuffer;
  const uint32_t end = messageTextEnd();
  uint32_t pos = position;
  auto next = [&]() -> unsigned char { return pos < end ? b[pos++] : 0; };
  if (pos == 0) done = true;
  bool got = false;
  unsigned char c = 0;
  if (!done && (c = nextTokenStart(b, end, pos, keyword)) == 0) done = true;
  if (!done) {
    char token[kMaxToken];
    size_t length = 0;
    // An absurdly long token is still consumed whole, but only its start is
    // parsed: no address text is longer than a line.
    while (inTokenSet(c)) {
      if (length < kMaxToken) token[length++] = static_cast<char>(c);
      c = next();
    }
    result = parseListToken(std::string_view(token, length), previous);
    got = true;
  }
  position = static_cast<uint16_t>(pos);
  if (got) previous = result;
}

void appendListEntry(PacketOut& packet, std::string& line, std::string_view keyword,
                     NetAddress address, NetAddress& lastOnLine) {
  pointToPointNet(address);
  std::string entry;
  if (line.empty()) {
    line = keyword;
    entry = formatAddress(address, false, false, false);
  } else {
    entry = formatRelative(lastOnLine, address, false);
  }
  if (line.size() + entry.size() > kListLineWidth) {
    flushListLine(packet, line);
    line = keyword;
    entry = formatAddress(address, false, false, false);
  }
  line.push_back(' ');
  line += entry;
  lastOnLine = address;
}

void flushListLine(PacketOut& packet, std::string& line) {
  if (line.empty()) return;
  line.push_back(static_cast<char>(kCr));
  packet.write(line);
  line.clear();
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

// Sorted entries as SEEN-BY lines: what appendListEntry writes for
// addresses of one zone and domain without points ("net/node", or "node"
// after an entry of the same net), one duplicate of an entry dropped, with
// no address to copy per entry. A line is built in place and written whole.
void writeSeenByEntries(PacketOut& packet, const SeenByEntry* entries, size_t n) {
  const std::string_view keyword = kSeenByKeyword;
  // Room for the widest line plus one entry past it and the CR.
  char line[kListLineWidth + 16];
  size_t used = 0;
  uint16_t lastNet = 0;
  char text[16];
  char* const end = text + sizeof text;
  for (size_t i = 0; i < n; ++i) {
    const SeenByEntry& e = entries[i];
    if (i > 0 && e.net == entries[i - 1].net && e.node == entries[i - 1].node) continue;
    char* const node = decimalBefore(end, e.node);
    char* const withNet = decimalBefore(node - 1, e.net);
    node[-1] = '/';
    char* start = node;
    if (used == 0) {
      std::memcpy(line, keyword.data(), keyword.size());
      used = keyword.size();
      start = withNet;
    } else if (e.net != lastNet) {
      start = withNet;
    }
    if (used + static_cast<size_t>(end - start) > kListLineWidth) {
      line[used++] = static_cast<char>(kCr);
      packet.write(line, used);
      std::memcpy(line, keyword.data(), keyword.size());
      used = keyword.size();
      start = withNet;
    }
    line[used++] = ' ';
    for (const char* p = start; p < end; ++p) line[used++] = *p;
    lastNet = e.net;
  }
  if (used > 0) {
    line[used++] = static_cast<char>(kCr);
    packet.write(line, used);
  }
}

// The SEEN-BY lines alone. Returns false when an allocation failed on the
// way, so that the result is not one to reuse.
bool buildSeenByLines(PacketOut& packet, const AreaRecord& area, const NodeRecord& node,
                      bool& withOwn, uint16_t& stop) {
  const NetAddress& dest = node.address;
  bool complete = true;
  size_t n = collectEntries(area, dest, withOwn, nullptr, &stop);
  std::unique_ptr<SeenByEntry[]> entries = allocateEntries(n);
  if (entries == nullptr && withOwn) {
    complete = false;
    withOwn = false;
    n = collectEntries(area, dest, false, nullptr, &stop);
    entries = allocateEntries(n);
  }
  if (entries == nullptr) return false;
  uint16_t ignored = 0;
  collectEntries(area, dest, withOwn, entries.get(), &ignored);
  std::sort(entries.get(), entries.get() + n, EntryLess());
  writeSeenByEntries(packet, entries.get(), n);
  return complete;
}

}  // namespace

void writeSeenBy(PacketOut& packet, const AreaRecord& area, const NodeRecord& node) {
  const NetAddress& dest = node.address;
  bool withOwn = sameZoneAndDomain(CurrentMessage.origAddress, dest) && dest.point == 0 &&
                 !settings.TINYSEEN;
  const bool ownRead = withOwn;
  uint16_t stop = 0;
  ListLineCache& c = seenByState.seenBy;
  // A point's set names the point itself, so only node destinations share.
  const bool shareable = seenByState.caching && dest.point == 0;
  if (shareable && c.valid && c.withOwn == withOwn && sameZoneAndDomain(c.key, dest) &&
      sameFullAddress(c.origAddress, CurrentMessage.origAddress)) {
    packet.write(c.lines);
    stop = c.stop;
  } else if (shareable) {
    c.valid = false;
    c.lines.clear();
    PacketOut held;
    held.memory = &c.lines;
    const bool complete = buildSeenByLines(held, area, node, withOwn, stop);
    packet.write(c.lines);
    if (complete) {
      c.valid = true;
      c.key = dest;
      c.origAddress = CurrentMessage.origAddress;
      c.withOwn = ownRead;
      c.stop = stop;
    }
  } else {
    buildSeenByLines(packet, area, node, withOwn, stop);
  }
  if (ownRead && stop < CurrentMessage.pathOffset) packet.writeText(stop, CurrentMessage.pathOffset);
}

namespace {

// The PATH lines alone; returns where the message's own PATH ended.
uint16_t buildPathLines(PacketOut& packet, const NetAddress& aka) {
  std::string line;
  NetAddress last;
  const uint16_t position =
      forEachListEntry(kPathKeyword, CurrentMessage.pathOffset, [&](const NetAddress& a) {
        appendListEntry(packet, line, kPathKeyword, a, last);
      });
  if (aka.point == 0) appendListEntry(packet, line, kPathKeyword, aka, last);
  flushListLine(packet, line);
  return position;
}

}  // namespace

void writePath(PacketOut& packet, const NodeRecord& /*node*/, const NetAddress& aka) {
  uint16_t position = 0;
  ListLineCache& c = seenByState.path;
  if (seenByState.caching && c.valid && sameFullAddress(c.key, aka) &&
      sameFullAddress(c.origAddress, CurrentMessage.origAddress)) {
    packet.write(c.lines);
    position = c.stop;
  } else if (seenByState.caching) {
    c.lines.clear();
    PacketOut held;
    held.memory = &c.lines;
    position = buildPathLines(held, aka);
    packet.write(c.lines);
    c.valid = true;
    c.key = aka;
    c.origAddress = CurrentMessage.origAddress;
    c.stop = position;
  } else {
    position = buildPathLines(packet, aka);
  }
  const uint32_t end = messageTextEnd();
  if (position > 0 && end > 0 && position < end - 1) packet.writeText(position, end - 1);
}

}  // namespace vorlan
