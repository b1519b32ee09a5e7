// Where a bundle is unpacked: a scratch directory of its own in the current
// directory, so that only its packets ever reach the place the toss reads,
// and what it holds can be measured and thrown away whole.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_tree.h"

namespace vorlan {

// What one bundle may unpack.
struct UnpackBounds {
  uint64_t files = 0;  // 0: no bound
  int64_t bytes = 0;   // 0: no bound
};

// MAXUNPACKFILES, and the smaller of MAXUNPACKSIZE and MAXUNPACKRATIO times
// the bundle's size (never below kUnpackRatioFloor).
UnpackBounds unpackBoundsFor(int64_t bundleSize);

// The log line's reason when `tally` is over `bounds`; empty when within.
std::string boundExceeded(const platform::TreeTally& tally, const UnpackBounds& bounds);

struct BundleScratchState {
  std::string path;  // host path of the scratch directory in use; empty: none
  bool staleCleared = false;
  bool exitRoutineInstalled = false;
};
extern BundleScratchState bundleScratch;
void resetBundleScratch();

// Makes the scratch directory (a fresh one); empty when it cannot be made.
std::string openScratch();
// Removes it with all it holds.
void closeScratch();

// Removes scratch directories of earlier runs that were ended before they
// could clear them. Once per run; the current one is never touched.
void clearStaleScratch();

// Moves the packets (regular files named *.PKT, any case, any depth, and
// files of other names that begin with a packet header, renamed *.PKT) out
// of the scratch directory into the current host directory `here`, each
// under a name no file there has (the last character before the extension
// stepped).
// Nothing moves unless every packet has a name. `dropped` counts the other
// files, which are left to go with the scratch directory.
bool movePacketsUp(const std::string& here, uint64_t& dropped);

}  // namespace vorlan
