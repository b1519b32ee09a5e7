/*
 * Gives a bundle a directory of its own to unpack in, limits what it may unpack, and lifts its
 * packets into the current host directory. The path in bundleScratch ties the steps together:
 * openScratch sets it, movePacketsUp reads below it, closeScratch removes the tree and clears it.
 * Packets must therefore be moved before the scratch is closed. An exit routine closes it when the
 * run ends in between.
 */
#include "inbound/bundle_scratch.h"

#include <unistd.h>

#include <set>
#include <utility>
#include <vector>

#include "common/current_message.h"
#include "config/settings.h"
#include "formats/packet_header.h"
#include "formats/text_fields.h"
#include "platform/dir_search.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/module_state.h"
#include "platform/path.h"

namespace vorlan {

BundleScratchState bundleScratch;

// Forgets the path without removing the directory, so closeScratch has to come first if one is
// open.
void resetBundleScratch() { bundleScratch = BundleScratchState(); }

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kMail, "bundle scratch", resetBundleScratch);

// Old runs' directories carry the same prefix; a run's own has its number.
constexpr const char* kScratchPrefix = ".vlunpack-";

void removeScratchAtExit() { closeScratch(); }

// Steps the last character before the extension through 0-9, then A-Z, until the name is free:
// with 0000AAAA.PKT taken, 0000aaaa.pkt becomes 0000aaa0.pkt. `taken` must hold upper-cased names,
// and `name` must not be empty. Returns empty when all 36 steps are taken.
std::string nameStep(const std::string& name, const std::set<std::string>& taken) {
  if (taken.count(upperCased(name)) == 0) return name;
  const size_t dot = name.rfind('.');
  const size_t last = (dot == std::string::npos || dot == 0 ? name.size() : dot) - 1;
  static const char kSteps[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (const char* c = kSteps; *c != '\0'; ++c) {
    std::string candidate = name;
    candidate[last] = *c;
    if (taken.count(upperCased(candidate)) == 0) return candidate;
  }
  return {};
}

// A member whose name is no packet's but whose first bytes are a packet
// header: a name damaged on the way (a ZIP's names are outside its CRCs).
// It is tossed like any packet, under a packet's name; thrown away, its mail
// would be lost with the bundle.
bool startsLikePacket(const std::string& hostPath) {
  platform::File f;
  if (f.openHost(hostPath, platform::OpenMode::kRead) != 0) return false;
  unsigned char header[kPacketHeaderSize];
  size_t got = 0;
  const bool read = f.read(header, sizeof header, &got) == 0;
  f.close();
  return read && packetHeaderValid(header, got);
}

// "8879E858.PK\x01" -> "8879E858.PKT": the letters and digits of the name
// before its first dot, at most eight, then ".PKT".
std::string packetNameFor(const std::string& name) {
  // A name with no usable character before its first dot becomes UNPACKED.PKT; a second such
  // member is then stepped to UNPACKE0.PKT by nameStep.
  std::string stem;
  for (char c : name) {
    if (c == '.' || stem.size() == 8) break;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) stem.push_back(c);
  }
  return (stem.empty() ? std::string("UNPACKED") : stem) + ".PKT";
}

}  // namespace

UnpackBounds unpackBoundsFor(int64_t bundleSize) {
  UnpackBounds bounds;
  bounds.files = settings.MAXUNPACKFILES;
  bounds.bytes = settings.MAXUNPACKSIZE;
  if (settings.MAXUNPACKRATIO > 0) {
    int64_t byRatio = bundleSize * int64_t{settings.MAXUNPACKRATIO};
    if (byRatio < kUnpackRatioFloor) byRatio = kUnpackRatioFloor;
    // Zero means no size bound, so it must not win the comparison as the smaller number.
    if (bounds.bytes == 0 || byRatio < bounds.bytes) bounds.bytes = byRatio;
  }
  return bounds;
}

std::string boundExceeded(const platform::TreeTally& tally, const UnpackBounds& bounds) {
  // Reaching a bound exactly is still within it. Files are checked first and give the reason when
  // both bounds are exceeded.
  if (bounds.files != 0 && tally.files > bounds.files) {
    return "more than " + std::to_string(bounds.files) + " files in it";
  }
  if (bounds.bytes != 0 && tally.bytes > bounds.bytes) {
    return "more than " + std::to_string(bounds.bytes) + " bytes in it";
  }
  return {};
}

std::string openScratch() {
  closeScratch();
  clearStaleScratch();
  const std::string path =
      platform::currentHostDirectory() + "/" + kScratchPrefix + std::to_string(::getpid());
  // Process numbers come round again and the stale sweep runs once per run, so whatever bears this
  // name is removed here too; it would otherwise pass for this bundle's content.
  platform::removeTree(path);
  if (platform::makeHostDirectory(path) != 0) return {};
  if (!bundleScratch.exitRoutineInstalled) {
    platform::installExitRoutine(removeScratchAtExit);
    bundleScratch.exitRoutineInstalled = true;
  }
  // Set only once the directory exists, so an empty path reliably means there is nothing to
  // remove.
  bundleScratch.path = path;
  return path;
}

void closeScratch() {
  // Makes a second call harmless, such as the exit routine's after a normal close.
  if (bundleScratch.path.empty()) return;
  platform::removeTree(bundleScratch.path);
  bundleScratch.path.clear();
}

void clearStaleScratch() {
  if (bundleScratch.staleCleared) return;
  bundleScratch.staleCleared = true;
  const std::string here = platform::currentHostDirectory();
  for (const std::string& name : platform::directoriesNamed(here, kScratchPrefix)) {
    const std::string path = here + "/" + name;
    if (path != bundleScratch.path) platform::removeTree(path);
  }
}

bool movePacketsUp(const std::string& here, uint64_t& dropped) {
  dropped = 0;
  std::set<std::string> taken;
  for (const std::string& name : platform::findNormalFiles(here + "/*.*")) taken.insert(upperCased(name));
  // Hidden and other entries of the directory are names too.
  for (const std::string& name : platform::directoriesNamed(here, "")) taken.insert(upperCased(name));
  std::vector<std::pair<std::string, std::string>> moves;
  for (const platform::TreeFile& f : platform::filesBelow(bundleScratch.path)) {
    std::string name = f.name;
    const bool packetName = !name.empty() && name[0] != '.' && platform::dosWildcardMatch("*.PKT", name);
    // The order matters: an entry that is not a regular file is dropped before its content would
    // be opened.
    if (!f.regular || (!packetName && !startsLikePacket(f.hostPath))) {
      ++dropped;
      continue;
    }
    if (!packetName) name = packetNameFor(name);
    const std::string target = nameStep(name, taken);
    if (target.empty()) return false;
    // Reserved at once, so that members of the same name from different subdirectories get
    // different targets: a/X.PKT keeps its name and b/X.PKT becomes 0.PKT.
    taken.insert(upperCased(target));
    moves.emplace_back(f.hostPath, here + "/" + target);
  }
  // Renaming starts only after the loop above has found a name for every packet, so running out of
  // names leaves `here` unchanged.
  for (const auto& [from, to] : moves) {
    if (platform::renameHost(from, to) != 0) return false;
  }
  // Listings read before the renames lack the new packets, which the toss that follows has to
  // find.
  platform::forgetDirectoryListings();
  return true;
}

}  // namespace vorlan
