/*
 * Inspects a duplicate database: a header, then area names, chain heads and a ring of entries that
 * the chains link together. inspectDupes decodes these parts in file order, then walkChains
 * follows every chain and counts its faults, and reportChainFaults turns those counts into
 * findings. A header that is cut short or not usable ends the inspection early, and the two
 * writers then print only the parts that were reached. Entries and area numbers count from 1, so
 * that a link of 0 can mean the end of a chain.
 */
#include "show/dupe_view.h"

#include "formats/little_endian.h"
#include "show/file_bytes.h"
#include "show/message_text.h"

namespace vorlan::show {
namespace {

const unsigned char* bytesAt(const std::string& data, size_t at) {
  return reinterpret_cast<const unsigned char*>(data.data()) + at;
}

// Age of an entry in the ring: 1 for the newest (just below nextEntry).
uint32_t age(uint32_t entry, uint32_t nextEntry, uint32_t count) {
  // With 10 entries and 4 as the next one, entry 3 has age 1, entry 10 has age 4, and entry 4, the
  // oldest and next to be replaced, has age 10.
  return entry < nextEntry ? nextEntry - entry : nextEntry + count - entry;
}

// Follows each chain from its head until link 0 or a fault that makes going on pointless. Both
// vectors must match the header: one head per chain, and one entry more than the ring holds.
void walkChains(const std::vector<uint16_t>& heads, const std::vector<DupeEntry>& entries,
                DupeView& v) {
  const uint32_t n = v.header.entryCount, buckets = v.header.bucketCount;
  // An unusable position is taken as 1, where vorlan itself would start again, so that the ages
  // below stay in the range 1 to n.
  const uint32_t next = v.header.nextEntry >= 1 && v.header.nextEntry <= n ? v.header.nextEntry : 1;
  ChainStatistics& s = v.chains;
  // The chain that visited each entry last, plus one; 0 = not visited.
  std::vector<uint32_t> visitedBy(n + 1, 0);
  for (uint32_t c = 0; c < buckets; ++c) {
    uint32_t e = heads[c];
    if (e == 0) continue;
    ++s.usedChains;
    uint32_t length = 0, previousAge = 0;
    while (e != 0) {
      // Must come before the lookups below, as both vectors end at index n.
      if (e > n) {
        ++s.linksOutsideRing;
        break;
      }
      // Chain c marks its entries with c + 1, so finding its own mark means that the walk has come
      // round. This also bounds each walk to n entries.
      if (visitedBy[e] == c + 1) {
        ++s.loops;
        break;
      }
      // Read before the mark is overwritten. An entry that an earlier chain already reached counts
      // as wrong here even if its key fits this chain.
      const bool shared = visitedBy[e] != 0;
      visitedBy[e] = c + 1;
      ++length;
      const DupeEntry& entry = entries[e];
      // The low bits of the key choose the chain: with 8 chains, key 0x0100000D belongs to chain 5
      // (13 & 7). A free slot has no key to test, so it is counted only as free.
      if (entry.key == 0) ++s.freeOnChain;
      else if ((entry.key & (buckets - 1u)) != c || shared) ++s.wrongChain;
      // Along a chain the ages must rise. With 10 entries and 4 next, the chain 3, 1, 9 has ages
      // 1, 3, 5 and is in order, while 3, 9, 1 gives 1, 5, 3 and one fault.
      const uint32_t a = age(e, next, n);
      if (a <= previousAge) ++s.outOfOrder;
      previousAge = a;
      e = entry.link;
    }
    // An entry shared by several chains is counted once for each, so this sum can exceed the
    // number of used entries.
    s.entriesOnChains += length;
    if (length > s.longest) s.longest = length;
  }
  for (uint32_t e = 1; e <= n; ++e) {
    // Only now have all chains been walked, so an unmarked entry is on none of them.
    if (entries[e].key != 0 && visitedBy[e] == 0) ++s.unreachable;
  }
}

void reportChainFaults(DupeView& v) {
  const ChainStatistics& s = v.chains;
  const struct {
    uint32_t count;
    const char* what;
  } faults[] = {
      {s.linksOutsideRing, "chain link(s) point outside the ring"},
      {s.loops, "chain(s) come back to an entry they passed"},
      {s.wrongChain, "entry(ies) lie on a chain their key does not belong to"},
      {s.freeOnChain, "free slot(s) are linked into a chain"},
      {s.outOfOrder, "link(s) do not lead from a newer entry to an older one"},
      {s.unreachable, "used entry(ies) are on no chain and are never found"},
  };
  for (const auto& f : faults) {
    if (f.count != 0) v.findings.problem(format("%u %s (vlcheck -F relinks them)", f.count, f.what));
  }
}

// Uses find because the view is const. An area without entries has no element in the map and
// counts 0.
uint32_t entriesOfArea(const DupeView& v, size_t number) {
  const auto it = v.entriesPerArea.find(static_cast<uint32_t>(number));
  return it == v.entriesPerArea.end() ? 0 : it->second;
}

}  // namespace

DupeView inspectDupes(const std::string& file) {
  DupeView v;
  v.file = file;
  std::string data;
  if (!readFileBytes(file, data, v.findings)) return v;
  v.size = data.size();
  if (data.size() < kDupeHeaderSize) {
    v.findings.fail(format("the header is cut short: %zu of %zu bytes", data.size(),
                           kDupeHeaderSize));
    return v;
  }
  v.headerRead = true;
  v.header = decodeDupeHeader(bytesAt(data, 0));
  const DupeHeader& h = v.header;
  // headerRead is already true, so the outputs still show the header values that caused the
  // refusal.
  if (!dupeHeaderUsable(h)) {
    v.findings.fail(format("not a duplicate database vorlan keeps (version %u, %u chains, %u "
                           "entries): the next run replaces it with an empty one",
                           h.version, h.bucketCount, h.entryCount));
    return v;
  }
  const size_t namesAt = kDupeHeaderSize;
  const size_t headsAt = namesAt + size_t{h.nameSlots} * kDupeNameSize;
  const size_t entriesAt = headsAt + size_t{h.bucketCount} * 2;
  // Set only once the header has proved usable. Both writers take a nonzero value as the sign that
  // areas, ring and chains were read.
  v.expectedSize = entriesAt + size_t{h.entryCount} * kDupeEntrySize;
  if (data.size() < v.expectedSize) {
    v.findings.problem(format("the file is cut short: %zu of %zu bytes; the missing part reads "
                              "as free slots and empty chains",
                              data.size(), v.expectedSize));
  } else if (data.size() > v.expectedSize) {
    v.findings.note(format("%zu byte(s) after the ring are not used", data.size() - v.expectedSize));
  }
  // The loader reads a short file the same way: what is missing is zero.
  data.resize(std::max(data.size(), v.expectedSize), '\0');
  // A power of two shares no bit with the number below it. With 6 chains the mask is 5 (binary
  // 101), so keys reach only chains 0, 1, 4 and 5.
  if ((h.bucketCount & (h.bucketCount - 1u)) != 0) {
    v.findings.note(format("the chain count %u is no power of two: some chains are never used",
                           h.bucketCount));
  }
  if (h.nextEntry < 1 || h.nextEntry > h.entryCount) {
    v.findings.problem(format("the next entry %u lies outside the ring 1 to %u (vorlan starts "
                              "again at 1)",
                              h.nextEntry, h.entryCount));
  }

  bool ended = false;
  uint32_t afterFree = 0;
  for (uint32_t i = 0; i < h.nameSlots; ++i) {
    const std::string name = decodeDupeName(bytesAt(data, namesAt + size_t{i} * kDupeNameSize));
    // The first free record ends the list. Names behind it are only counted, so an area's number
    // remains its position in v.areas plus one.
    if (name.empty() || data[namesAt + size_t{i} * kDupeNameSize] == 0) {
      ended = true;
    } else if (ended) {
      ++afterFree;
    } else {
      v.areas.push_back(name);
    }
  }
  if (afterFree != 0) {
    v.findings.problem(format("%u area name(s) stand after a free record and are never read",
                              afterFree));
  }

  std::vector<uint16_t> heads(h.bucketCount);
  for (uint32_t c = 0; c < h.bucketCount; ++c) heads[c] = load16(bytesAt(data, headsAt + 2 * size_t{c}));
  // One element more than the ring holds, so that links index it directly; element 0 is unused.
  std::vector<DupeEntry> entries(size_t{h.entryCount} + 1);
  for (uint32_t e = 1; e <= h.entryCount; ++e) {
    entries[e] = decodeDupeEntry(bytesAt(data, entriesAt + size_t{e - 1} * kDupeEntrySize));
    if (entries[e].key == 0) continue;
    ++v.usedEntries;
    // The top byte of the key is the area number: key 0x02000005 belongs to area 2, the second
    // name.
    ++v.entriesPerArea[entries[e].key >> 24];
  }
  if (h.nextEntry >= 1 && h.nextEntry <= h.entryCount) {
    // The next slot to be written is the last one a new ring fills, so a used entry there means
    // that the ring has gone round. The range test above keeps the index inside the vector.
    v.ringWrapped = entries[h.nextEntry].key != 0;
  }
  walkChains(heads, entries, v);
  reportChainFaults(v);
  return v;
}

// Chain faults appear only through the findings at the end; the chain line gives just the usage
// figures.
void renderDupesText(const DupeView& v, TextReport& out) {
  out.line("Duplicate database " + displayBytes(v.file) + format(" (%zu bytes)", v.size));
  if (v.headerRead) {
    const DupeHeader& h = v.header;
    out.line(format("  Header: version %u, %u name slots of %u bytes, %u chains, %u entries, "
                    "next entry %u",
                    h.version, h.nameSlots, h.nameSize, h.bucketCount, h.entryCount,
                    h.nextEntry));
  }
  if (v.expectedSize != 0) {
    // The guards here and at the average avoid a division by zero, for an empty ring or a database
    // whose chains are all empty.
    const double percent = v.header.entryCount ? 100.0 * v.usedEntries / v.header.entryCount : 0;
    out.line(format("  Ring:   %u of %u entries used (%.1f%%), %s", v.usedEntries,
                    v.header.entryCount, percent,
                    v.ringWrapped ? "full: each new entry replaces the oldest"
                                  : "not yet full"));
    out.line(format("  Areas:  %zu", v.areas.size()));
    for (size_t i = 0; i < v.areas.size(); ++i) {
      out.line(format("    %3zu  %-19s %6u entries", i + 1, displayBytes(v.areas[i]).c_str(),
                      entriesOfArea(v, i + 1)));
    }
    const ChainStatistics& s = v.chains;
    const double average = s.usedChains ? double(s.entriesOnChains) / s.usedChains : 0;
    out.line(format("  Chains: %u of %u used, %llu entries on them, longest %u, average %.2f",
                    s.usedChains, v.header.bucketCount,
                    static_cast<unsigned long long>(s.entriesOnChains), s.longest, average));
  }
  out.findings(v.findings);
}

// Unlike the text form, this writes each chain fault count even when it is zero, so that scripts
// find the same keys for every usable database.
void writeDupesJson(const DupeView& v, JsonWriter& json) {
  json.beginObject();
  json.field("file", v.file);
  json.field("bytes", static_cast<int64_t>(v.size));
  if (v.headerRead) {
    const DupeHeader& h = v.header;
    json.key("header");
    json.beginObject();
    json.field("version", int64_t{h.version});
    json.field("nameSlots", int64_t{h.nameSlots});
    json.field("nameSize", int64_t{h.nameSize});
    json.field("bucketCount", int64_t{h.bucketCount});
    json.field("entryCount", int64_t{h.entryCount});
    json.field("nextEntry", int64_t{h.nextEntry});
    json.endObject();
  }
  if (v.expectedSize != 0) {
    json.key("areas");
    json.beginArray();
    for (size_t i = 0; i < v.areas.size(); ++i) {
      json.beginObject();
      json.field("number", static_cast<int64_t>(i + 1));
      json.field("name", v.areas[i]);
      json.field("entries", int64_t{entriesOfArea(v, i + 1)});
      json.endObject();
    }
    json.endArray();
    json.key("ring");
    json.beginObject();
    json.field("used", int64_t{v.usedEntries});
    json.field("full", v.ringWrapped);
    json.endObject();
    const ChainStatistics& s = v.chains;
    json.key("chains");
    json.beginObject();
    json.field("used", int64_t{s.usedChains});
    json.field("entries", static_cast<int64_t>(s.entriesOnChains));
    json.field("longest", int64_t{s.longest});
    json.key("average");
    json.real(s.usedChains ? double(s.entriesOnChains) / s.usedChains : 0);
    json.field("linksOutsideRing", int64_t{s.linksOutsideRing});
    json.field("loops", int64_t{s.loops});
    json.field("wrongChain", int64_t{s.wrongChain});
    json.field("freeOnChain", int64_t{s.freeOnChain});
    json.field("outOfOrder", int64_t{s.outOfOrder});
    json.field("unreachable", int64_t{s.unreachable});
    json.endObject();
  }
  v.findings.writeJson(json);
  json.endObject();
}

}  // namespace vorlan::show
