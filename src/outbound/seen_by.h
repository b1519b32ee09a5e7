// SEEN-BY and PATH lines of a forwarded message: reading the address lists of
// MessageBuffer, rebuilding them for one destination, and the wrapped list
// line writer.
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

struct SeenByEntry {
  uint16_t net = 0;
  uint16_t node = 0;
};

// The rebuilt lines of one message, kept while forwardMessage walks the
// area's nodes: every non-point destination of one zone and domain gets the
// same SEEN-BY lines, and every destination with the same AKA the same PATH
// lines, so they are built once per message rather than once per node.
struct ListLineCache {
  bool valid = false;
  NetAddress key;          // destination zone and domain, or the AKA for PATH
  NetAddress origAddress;  // the previous address the message's list starts from
  bool withOwn = false;
  uint16_t stop = 0;       // where the message's own list ended
  std::string lines;
};

struct SeenByState {
  // Test seam: the next this many SEEN-BY array allocations fail.
  int failAllocations = 0;
  // Set only while forwardMessage walks one message's destinations.
  bool caching = false;
  ListLineCache seenBy;
  ListLineCache path;
  // The message's own SEEN-BY entries as read (point-to-net applied, the
  // point net left out), so that counting and filling the array for each
  // destination read the lines once. Valid only while caching, for the list
  // start and previous address it was read from.
  struct OwnEntries {
    bool valid = false;
    uint16_t start = 0;
    NetAddress origAddress;
    uint16_t stop = 0;
    std::vector<SeenByEntry> entries;
  } own;
};
extern SeenByState seenByState;
void resetSeenBy();

// Brackets the destinations of one message: the line caches are dropped at
// both ends, so a new message never sees the lines of the one before.
void beginListLineCache();
void endListLineCache();

constexpr const char* kSeenByKeyword = "SEEN-BY:";
constexpr const char* kPathKeyword = "\x01PATH:";
constexpr size_t kListLineWidth = 75;

// Reads the next address of a SEEN-BY or PATH list starting at position;
// done when the list ends, position then being the start of what ended it.
void nextListAddress(uint16_t& position, std::string_view keyword, NetAddress& result,
                     NetAddress& previous, bool& done);

void appendListEntry(PacketOut& packet, std::string& line, std::string_view keyword,
                     NetAddress address, NetAddress& lastOnLine);
void flushListLine(PacketOut& packet, std::string& line);

// The SEEN-BY lines for destination `node`, and the text between the old
// SEEN-BY and PATH lines.
void writeSeenBy(PacketOut& packet, const AreaRecord& area, const NodeRecord& node);
// The PATH lines extended with `aka` (unless it is a point), and the text
// after the old PATH lines.
void writePath(PacketOut& packet, const NodeRecord& node, const NetAddress& aka);

}  // namespace vorlan
