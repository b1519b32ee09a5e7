// The swap that puts a packed base in place of the old one. The new files are
// written beside the old under other names; the journal, written whole and
// then renamed into place in one step, is the moment the new base counts.
// From then on its renames are carried out by whoever opens the base next
// (vlpack or vorlan), so a kill at any moment leaves the old base (no journal)
// or the new one (the journal's renames done or still to do), never a mix.
#pragma once

#include <string>
#include <vector>

namespace vorlan {

constexpr const char* kPackJournalName = "VLPACK.JNL";

struct SwapStep {
  std::string from;  // a file name inside the base directory
  std::string to;
};

// Writes the journal for these steps durably: after it returns 0 the new base
// is the base, whatever happens next.
int commitPackSwap(const std::string& baseDir, const std::vector<SwapStep>& steps);

// Carries out the renames of a journal left in baseDir that are still to do
// and removes the journal. 0 when there was none or it is done; *found tells
// whether there was one. A journal that is not ours whole is error 13.
int completePackSwap(const std::string& baseDir, bool* found = nullptr);

bool packSwapPending(const std::string& baseDir);

}  // namespace vorlan
