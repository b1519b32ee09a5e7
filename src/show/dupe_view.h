// `vlshow dupes`: VORLAN.DUP read with the dupe module's own record decoders,
// without loading it (loading creates or rewrites the file).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dupes/dupe_database.h"
#include "show/findings.h"
#include "show/json_writer.h"

namespace vorlan::show {

struct ChainStatistics {
  uint32_t usedChains = 0;
  uint32_t longest = 0;
  uint64_t entriesOnChains = 0;
  uint32_t linksOutsideRing = 0;  // chain heads or links past the ring
  uint32_t loops = 0;             // chains that come back to an entry
  uint32_t wrongChain = 0;        // entries whose key belongs to another chain
  uint32_t freeOnChain = 0;       // free slots linked into a chain
  uint32_t outOfOrder = 0;        // links that do not go from newer to older
  uint32_t unreachable = 0;       // used entries no chain leads to
};

struct DupeView {
  std::string file;
  size_t size = 0;
  size_t expectedSize = 0;
  bool headerRead = false;
  DupeHeader header;
  std::vector<std::string> areas;  // area number i at index i - 1
  uint32_t usedEntries = 0;
  bool ringWrapped = false;  // the slot of the next entry is taken: the oldest goes next
  std::map<uint32_t, uint32_t> entriesPerArea;  // area number -> used entries
  ChainStatistics chains;
  Findings findings;
};

DupeView inspectDupes(const std::string& file);
void renderDupesText(const DupeView& view, TextReport& out);
void writeDupesJson(const DupeView& view, JsonWriter& json);

}  // namespace vorlan::show
