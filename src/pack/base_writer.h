// Writes the packed base beside the old one: the kept messages in the order
// of their numbers, their text blocks copied as they are and closed up, and
// everything that points at a message moved with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/pack_journal.h"
#include "pack/base_image.h"
#include "pack/purge_plan.h"

namespace vorlan::pack {

struct PackedBase {
  std::vector<SwapStep> steps;  // new file -> the file it replaces, in swap order
  uint32_t messages = 0;
  uint32_t blocks = 0;
  int lowNumber = 0, highNumber = 0;  // of the new base
  uint32_t lastReadMoved = 0;         // last-read pointers that changed
  uint32_t slotsMoved[2] = {0, 0};    // ECHOMAIL.BBS, NETMAIL.BBS entries that changed
  uint32_t linksCut = 0;              // reply links to purged messages
};

// The new number of every old one, 0 for a message not kept (index: old number).
std::vector<uint16_t> newNumbers(const BaseImage& image, const std::vector<uint32_t>& order,
                                 bool keepNumbers);

// Kept messages in the order of their numbers (record order among equals).
std::vector<uint32_t> keptOrder(const BaseImage& image, const PurgePlan& plan);

// Last-read pointers after renumbering (index: old pointer, cut to 32767):
// the new number of the highest kept message at or below the old pointer,
// so that what was read stays read and nothing unread is skipped.
std::vector<uint16_t> pointerMap(const std::vector<uint16_t>& renumbered);
inline uint16_t movedPointer(const std::vector<uint16_t>& map, uint16_t pointer) {
  return map[pointer < map.size() ? pointer : map.size() - 1];
}

// Computes what the new base holds; with write false nothing is created.
int writePackedBase(const BaseImage& image, const PurgePlan& plan, bool keepNumbers, bool write,
                    PackedBase& out);

// The temporary names of a pack, for clearing what a killed pack left.
std::vector<std::string> temporaryNames(const BaseNames& names);

}  // namespace vorlan::pack
