// SEEN-BY and PATH lines of a forwarded message: the one reader of the
// address lists in MessageBuffer, the lists rebuilt for one destination, and
// the one wrapped list line writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/tables.h"
#include "formats/net_address.h"
#include "platform/file.h"

namespace vorlan {

// Where the spans of a forwarded message go: the packet file, or (for tests
// and the fuzz target) a string. A failed packet write stops the run.
struct PacketOut {
  platform::File* file = nullptr;
  std::string* memory = nullptr;
  void write(const void* data, size_t n);
  void write(std::string_view text) { write(text.data(), text.size()); }
  // MessageBuffer bytes [from, to), kept within the text; empty when to <= from.
  void writeText(uint32_t from, uint32_t to);
};

// An address as a list line writes it: in point-net form, so net and node
// are all there is.
struct SeenByEntry {
  uint16_t net = 0;
  uint16_t node = 0;
};

// An entry of a list as read, its domain by its place in the list's
// domains: nearly every entry has the one of the entry before it.
struct ListAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  uint16_t domain = 0;
};

// Lines built once and written to every destination that gets the same:
// `key` is the destination's zone and domain for SEEN-BY, the AKA for PATH.
struct SharedLines {
  bool valid = false;
  NetAddress key;
  bool withOwn = false;
  std::string text;
};

// The message's own lists, read once, and the lines last built from them.
// While forwardMessage walks one message's destinations they are held, so
// that every destination takes them from here; a list read when none is held
// is read for that one call.
struct MessageLists {
  bool valid = false;
  // What the lists were read for: the previous address the first entry
  // starts from, and where the lines begin.
  NetAddress origAddress;
  uint16_t seenByStart = 0;
  uint16_t pathStart = 0;
  // The SEEN-BY entries as read, and in point-net form with the point net
  // left out; where the lines ended.
  std::vector<std::string> domains;
  std::vector<ListAddress> seenBy;
  std::vector<SeenByEntry> ownSeenBy;
  uint16_t seenByStop = 0;
  // The PATH entries in point-net form, the point net left out, in message
  // order; where the lines ended.
  std::vector<SeenByEntry> path;
  uint16_t pathStop = 0;
  SharedLines seenByLines;
  SharedLines pathLines;
};

struct SeenByState {
  bool held = false;
  MessageLists lists;
};
extern SeenByState seenByState;
void resetSeenBy();

// Brackets the destinations of one message: the lists are dropped at both
// ends, so a new message never sees the lines of the one before.
void holdMessageLists();
void releaseMessageLists();
// The lists of CurrentMessage as they stand (read now unless held already).
const MessageLists& messageLists();

constexpr const char* kSeenByKeyword = "SEEN-BY:";
constexpr const char* kPathKeyword = "\x01PATH:";
constexpr size_t kListLineWidth = 75;

// Reads the next address of a SEEN-BY or PATH list starting at position;
// done when the list ends, position then being the start of what ended it.
void nextListAddress(uint16_t& position, std::string_view keyword, NetAddress& result,
                     NetAddress& previous, bool& done);

// The list line being built, without its CR: the keyword and the entries so
// far, "node" alone after an entry of the same net.
struct ListLine {
  explicit ListLine(std::string_view k) : keyword(k) {}
  std::string_view keyword;
  // Room for the widest line plus one entry past it and the CR.
  char text[kListLineWidth + 16];
  size_t used = 0;
  uint16_t lastNet = 0;
};
void appendListEntry(PacketOut& packet, ListLine& line, SeenByEntry entry);
void flushListLine(PacketOut& packet, ListLine& line);

// The SEEN-BY lines for destination `node`, and the text between the old
// SEEN-BY and PATH lines.
void writeSeenBy(PacketOut& packet, const AreaRecord& area, const NodeRecord& node);
// The PATH lines extended with `aka` (unless it is a point), and the text
// after the old PATH lines.
void writePath(PacketOut& packet, const NetAddress& aka);

}  // namespace vorlan
