// SEEN-BY and PATH lines parsed and rebuilt from arbitrary text: the bytes are
// the message text in a MessageBuffer of exactly their size, the line offsets
// are found as tossing finds them, and the lists are rebuilt for nodes and a
// point destination into memory, once for each destination alone and once
// with the lists held across all of them as forwardMessage holds them. Every
// rebuilt list line must keep its width, and both must give what a plain
// model of the rules below gives: every token through the general address
// parser, the lines written with the address formatters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The AKA each destination's PATH is extended with: a point AKA for every
// other one, which does not add itself.
NetAddress akaFor(size_t index) {
  return parseAddress(index % 2 == 0 ? "1:100/1" : "1:100/1.3", NetAddress());
}

// The rebuilt SEEN-BY lines come first: none may pass 76 characters. (Text
// copied after them never starts with the full keyword: the list reader
// would have taken it. With a PATH line after them, that is: a point AKA adds
// none of its own to an empty PATH, and the text after it may be anything.)
void checkLines(const std::string& out) {
  size_t start = 0;
  while (out.compare(start, 8, "SEEN-BY:") == 0) {
    size_t cr = out.find('\r', start);
    if (cr == std::string::npos || cr - start > 76) __builtin_trap();
    start = cr + 1;
  }
}

// The model. A list: from `start` (none when 0), blanks and line ends are
// skipped, the keyword of each further line with the one byte after it; a
// token begins with a digit and runs over - . / 0-9 : @ A-Z, the byte after
// it taken too; its first 255 bytes are an address relative to the one
// before. Anything else ends the list where it stands.
struct ModelList {
  std::vector<NetAddress> entries;
  uint16_t stop = 0;
};

bool modelTokenByte(unsigned char c) {
  return c == '-' || c == '.' || c == '/' || (c >= '0' && c <= ':') || c == '@' || (c >= 'A' && c <= 'Z');
}

ModelList modelRead(std::string_view text, uint16_t start, std::string_view keyword) {
  ModelList list;
  if (start == 0) return list;
  NetAddress previous = CurrentMessage.origAddress;
  auto at = [&](size_t p) -> unsigned char { return p < text.size() ? static_cast<unsigned char>(text[p]) : 0; };
  size_t pos = start;
  for (;;) {
    const size_t item = pos;
    const unsigned char c = at(pos);
    if (c == '\n' || c == '\r' || c == ' ' || c == 0x8D) {
      ++pos;
    } else if (text.substr(item, keyword.size()) == keyword) {
      pos = std::min(text.size(), item + keyword.size() + 1);
    } else if (c >= '0' && c <= '9') {
      size_t end = item;
      while (modelTokenByte(at(end))) ++end;
      const std::string_view token = text.substr(item, std::min<size_t>(end - item, 255));
      previous = parseAddress(token, previous);
      list.entries.push_back(previous);
      pos = std::min(text.size(), end + 1);
    } else {
      list.stop = static_cast<uint16_t>(item);
      return list;
    }
  }
}

// The list line writer, from the address formatters.
struct ModelLine {
  std::string keyword, line;
  NetAddress last;
  void append(std::string& out, NetAddress a) {
    std::string entry;
    if (line.empty()) {
      line = keyword;
      entry = formatAddress(a, false, false, false);
    } else {
      entry = formatRelative(last, a, false);
    }
    if (line.size() + entry.size() > 75) {
      flush(out);
      line = keyword;
      entry = formatAddress(a, false, false, false);
    }
    line += " " + entry;
    last = a;
  }
  void flush(std::string& out) {
    if (!line.empty()) out += line + "\r";
    line.clear();
  }
};

bool onPointNet(const NetAddress& a) { return settings.POINTNET != 0 && a.net == settings.POINTNET; }

NetAddress pointNetForm(NetAddress a) {
  pointToPointNet(a);
  return a;
}

std::string modelOutput(std::string_view text, const NodeRecord& node, const NetAddress& aka) {
  const CurrentMessageState& m = CurrentMessage;
  const NetAddress& d = node.address;
  auto sameZone = [](const NetAddress& a, const NetAddress& b) { return a.zone == b.zone && a.domain == b.domain; };
  auto span = [&](size_t from, size_t to) {
    to = std::min(to, text.size());
    return from < to ? std::string(text.substr(from, to - from)) : std::string();
  };
  std::string out;
  const bool withOwn = sameZone(m.origAddress, d) && d.point == 0 && !settings.TINYSEEN;
  const ModelList seen = modelRead(text, m.seenByOffset, "SEEN-BY:");
  std::vector<NetAddress> set;
  if (withOwn) {
    for (const NetAddress& a : seen.entries) {
      if (!onPointNet(pointNetForm(a))) set.push_back(pointNetForm(a));
    }
  }
  for (const auto& a : tables.akas) {
    if (sameZone(a->address, d) && a->address.point == 0) set.push_back(a->address);
  }
  if (d.point != 0) {
    if (settings.POINTNET != 0) set.push_back(pointNetForm(d));
  } else {
    for (const NodeRecord* n : area->nodes) {
      if (sameZone(n->address, d) && n->address.point == 0) set.push_back(n->address);
    }
  }
  auto key = [](const NetAddress& a) { return (uint32_t{a.net} << 16) | a.node; };
  std::sort(set.begin(), set.end(), [&](const NetAddress& a, const NetAddress& b) { return key(a) < key(b); });
  ModelLine seenLine{"SEEN-BY:", "", NetAddress()};
  for (size_t i = 0; i < set.size(); ++i) {
    if (i == 0 || key(set[i]) != key(set[i - 1])) seenLine.append(out, set[i]);
  }
  seenLine.flush(out);
  if (withOwn) out += span(seen.stop, m.pathOffset);

  const ModelList path = modelRead(text, m.pathOffset, "\x01PATH:");
  ModelLine pathLine{"\x01PATH:", "", NetAddress()};
  for (const NetAddress& a : path.entries) {
    if (!onPointNet(pointNetForm(a))) pathLine.append(out, pointNetForm(a));
  }
  if (aka.point == 0) pathLine.append(out, aka);
  pathLine.flush(out);
  if (path.stop > 0 && !text.empty() && path.stop < text.size() - 1) out += span(path.stop, text.size() - 1);
  return out;
}

std::string rebuilt(const NodeRecord& node, const NetAddress& aka) {
  std::string out;
  PacketOut packet;
  packet.memory = &out;
  writeSeenBy(packet, *area, node);
  writePath(packet, aka);
  return out;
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

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> expected;
  for (size_t i = 0; i < area->nodes.size(); ++i) {
    const std::string out = rebuilt(*area->nodes[i], akaFor(i));
    if (akaFor(i).point == 0) checkLines(out);
    expected.push_back(modelOutput(text, *area->nodes[i], akaFor(i)));
    if (out != expected.back()) __builtin_trap();
  }
  holdMessageLists();
  for (size_t i = 0; i < area->nodes.size(); ++i) {
    if (rebuilt(*area->nodes[i], akaFor(i)) != expected[i]) __builtin_trap();
  }
  releaseMessageLists();
  m.MessageBuffer = nullptr;
  m.bufferSize = 0;
  m.textLength = 0;
  return 0;
}
