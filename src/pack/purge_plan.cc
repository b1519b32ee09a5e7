/*
 * Decides for each message whether it stays, and counts the reasons per board. A first pass in
 * number order hands the live messages to their boards; a second applies age and then count to
 * each board's list. Messages marked deleted or without a valid board do not reach the second
 * pass, so their keep flag stays false.
 */
#include "pack/purge_plan.h"

#include <algorithm>
#include <numeric>

namespace vorlan::pack {

PurgePlan planPurge(const std::vector<MessageFacts>& messages, const PurgeRules& rules,
                    int32_t today, bool purge) {
  PurgePlan plan;
  plan.keep.assign(messages.size(), false);
  std::array<std::vector<uint32_t>, kBoardCount + 1> live;
  std::vector<uint32_t> order(messages.size());
  std::iota(order.begin(), order.end(), 0u);
  // Number order puts the newest at the end of each board's list, whatever order the headers came
  // in.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return messages[a].number < messages[b].number; });
  for (uint32_t i : order) {
    const MessageFacts& m = messages[i];
    if (m.board < 1 || m.board > kBoardCount) continue;  // no board: nowhere to keep it
    BoardFigures& f = plan.boards[m.board];
    ++f.before;
    if (m.deleted()) {
      ++f.deleted;
      continue;
    }
    if (m.waiting()) ++f.waiting;
    live[m.board].push_back(i);
  }
  for (int b = 1; b <= kBoardCount; ++b) {
    BoardFigures& f = plan.boards[static_cast<size_t>(b)];
    std::vector<uint32_t>& list = live[static_cast<size_t>(b)];
    const PurgeRule rule = purge ? rules.forBoard(b) : PurgeRule{};
    std::vector<uint32_t> kept;
    for (uint32_t i : list) {
      const MessageFacts& m = messages[i];
      // With DAYS 30 on 30 June, a message of 31 May is 30 days old and stays; one of 30 May goes.
      const bool old = rule.days != 0 && m.posted != kUnknownDay &&
                       today - m.posted > static_cast<int32_t>(rule.days);
      if (old && !m.waiting()) {
        ++f.tooOld;
      } else {
        kept.push_back(i);
      }
    }
    // The newest KEEP stay; older ones go unless they wait to be sent.
    const size_t newest = rule.keep != 0 && kept.size() > rule.keep ? kept.size() - rule.keep : 0;
    // Waiting messages count towards KEEP but can also stay beyond it: with KEEP 2 and messages 2,
    // 4, 5 and 6 left, 4 goes while a waiting 2 stays.
    for (size_t k = 0; k < kept.size(); ++k) {
      const uint32_t i = kept[k];
      if (k < newest && !messages[i].waiting()) {
        ++f.tooMany;
      } else {
        plan.keep[i] = true;
      }
    }
  }
  return plan;
}

}  // namespace vorlan::pack
