// Which messages the pack keeps. Per board, in the order of their numbers:
// deleted messages go; then, of the rest, those older than the board's DAYS;
// then all but the newest KEEP. A message waiting to be
// sent out (local and not yet exported, or listed in ECHOMAIL.BBS or
// NETMAIL.BBS) is never purged, and a date that cannot be read is no age.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pack/base_image.h"
#include "pack/purge_rules.h"

namespace vorlan::pack {

struct BoardFigures {
  uint32_t before = 0;   // headers on the board, deleted ones among them
  uint32_t deleted = 0;
  uint32_t tooOld = 0;
  uint32_t tooMany = 0;
  uint32_t waiting = 0;  // kept because they wait to be sent
  uint32_t after() const { return before - deleted - tooOld - tooMany; }
  uint32_t removed() const { return deleted + tooOld + tooMany; }
};

struct PurgePlan {
  std::vector<bool> keep;  // parallel to BaseImage::messages
  std::array<BoardFigures, kBoardCount + 1> boards{};  // index = board; 0 unused
};

// today: a dayNumber. With purge false only deleted messages go.
PurgePlan planPurge(const std::vector<MessageFacts>& messages, const PurgeRules& rules,
                    int32_t today, bool purge);

}  // namespace vorlan::pack
