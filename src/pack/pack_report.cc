/*
 * Turns the figures of a finished or simulated pack into lines of text, which the caller prints.
 * The plan gives the table of boards, the image the sizes before, and the packed base what is left
 * and what moved. The three have to come from the same run, since the lines set their figures side
 * by side.
 */
#include "pack/pack_report.h"

#include <cstdio>

namespace vorlan::pack {
namespace {

// The widths add up to the 77 columns of the heading in packReport, so the two have to change
// together. A tag longer than 19 characters is not cut to its column but pushes the figures to the
// right.
std::string row(const std::string& board, const std::string& area, const BoardFigures& f) {
  char line[160];
  std::snprintf(line, sizeof line, "%5s %-19s %7u %8u %8u %8u %8u %7u", board.c_str(), area.c_str(),
                f.before, f.deleted, f.tooOld, f.tooMany, f.waiting, f.after());
  return line;
}

}  // namespace

std::vector<std::string> packReport(const BaseImage& image, const PurgePlan& plan,
                                    const PackedBase& packed, AreaOfBoard areaOf, bool dryRun) {
  std::vector<std::string> out;
  out.push_back(std::string("Board Area                 Before  Deleted  Too old Too many  Waiting   After"));
  BoardFigures total;
  for (int b = 1; b <= kBoardCount; ++b) {
    const BoardFigures& f = plan.boards[static_cast<size_t>(b)];
    if (f.before == 0) continue;
    out.push_back(row(std::to_string(b), areaOf != nullptr ? areaOf(b) : "", f));
    total.before += f.before;
    total.deleted += f.deleted;
    total.tooOld += f.tooOld;
    total.tooMany += f.tooMany;
    // Shown but not subtracted by after(), because waiting messages stay.
    total.waiting += f.waiting;
  }
  out.push_back(row("Total", "", total));
  // Headers with a board outside 1 to 200 are in no board's figures, so the difference finds them:
  // 1000 headers with 997 on boards gives 3.
  const uint32_t unplaced = static_cast<uint32_t>(image.messages.size()) - total.before;
  if (unplaced != 0) {
    out.push_back("Headers without a board from 1 to 200, dropped: " + std::to_string(unplaced));
  }
  const char* verb = dryRun ? "would be" : "are";
  out.push_back("Messages: " + std::to_string(image.messages.size()) + " before, " +
                std::to_string(packed.messages) + " after" +
                (packed.messages == 0 ? std::string()
                                      : ", numbered " + std::to_string(packed.lowNumber) + " to " +
                                            std::to_string(packed.highNumber)));
  out.push_back("Text blocks: " + std::to_string(image.textBlocks) + " before, " +
                std::to_string(packed.blocks) + " after (of 65535)");
  if (packed.linksCut != 0) {
    out.push_back("Reply links to removed messages " + std::string(verb) + " cut: " +
                  std::to_string(packed.linksCut));
  }
  if (image.hasLastRead) {
    out.push_back("LASTREAD.BBS: " + std::to_string(image.lastRead.size() / kLastReadRecordSize) +
                  " users, " + std::to_string(packed.lastReadMoved) + " pointers moved");
  }
  // packed.slotsMoved is read by the same index, so echomail has to stay 0 and netmail 1.
  const SlotList* lists[] = {&image.echomail, &image.netmail};
  for (int i = 0; i < 2; ++i) {
    if (!lists[i]->present) continue;
    out.push_back(std::string(lists[i]->name) + ": " + std::to_string(lists[i]->slots.size()) +
                  " entries, " + std::to_string(packed.slotsMoved[i]) + " moved or dropped");
  }
  out.push_back(dryRun ? "Dry run: nothing was changed." : "The message base is packed.");
  return out;
}

}  // namespace vorlan::pack
