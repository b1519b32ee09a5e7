#include "dupecheck/dupe_checker.h"

#include <climits>
#include <string>

#include "config/run_guard.h"
#include "config/settings.h"
#include "dupes/dupe_database.h"
#include "platform/console.h"
#include "platform/directory_lock.h"
#include "platform/dos_error.h"
#include "platform/exit.h"

namespace vorlan {
namespace {

using platform::consoleLineEnd;
using platform::consoleWrite;
using platform::consoleWriteNumber;

// Wider than the 16-bit original so that a file with more than 32767 chains
// cannot make a chain number look like "not met yet".
constexpr int32_t kNotMet = INT32_MAX;

// The chain as its links run, with "!!!" behind the entry where the order
// broke. It ends at a link 0, at a number outside the ring, or at the first
// entry shown a second time, so a looping chain is listed once round.
void listChain(uint32_t chain, uint32_t brokenAt) {
  const DupeDatabase& db = dupeDatabase;
  consoleWrite("(");
  consoleWriteNumber(db.header.nextEntry);
  consoleWrite(") #");
  consoleWriteNumber(chain);
  consoleWrite(":");
  std::vector<bool> shown(db.header.entryCount + 1, false);
  uint32_t e = db.chainHeads[chain];
  while (e != 0) {
    consoleWrite(" -> ");
    consoleWriteNumber(e);
    if (e == brokenAt) consoleWrite("!!!");
    if (!validEntry(e) || shown[e]) break;
    shown[e] = true;
    e = db.entries[e].link;
  }
  consoleLineEnd();
}

uint16_t countUp(uint16_t n) { return n == 0xFFFF ? n : static_cast<uint16_t>(n + 1); }

void walkChain(uint32_t j, std::vector<int32_t>& chainOfEntry, uint16_t& errorCount) {
  const DupeDatabase& db = dupeDatabase;
  const uint32_t n = db.header.entryCount;
  const uint32_t next = db.header.nextEntry;
  uint32_t i = db.chainHeads[j];
  uint32_t prev = n + 1;
  bool wrapped = false, unsorted = false, stop = false;
  int64_t steps = n;
  while (i != 0 && !stop) {
    if (!validEntry(i)) {
      // A damaged index or link: the entry does not exist, so nothing past
      // it can be read.
      consoleWrite("Chain #");
      consoleWriteNumber(j);
      consoleWrite(" leads to EID #");
      consoleWriteNumber(i);
      consoleWrite(", outside the file!");
      consoleLineEnd();
      errorCount = countUp(errorCount);
      break;
    }
    if (!unsorted) {
      bool broken = false;
      if (wrapped) {
        broken = i < next || i >= prev;
      } else if (i >= next) {
        wrapped = true;
      } else {
        broken = i >= prev;
      }
      if (broken) {
        unsorted = true;
        errorCount = countUp(errorCount);
        consoleWrite("Dupe chain ");
        consoleWriteNumber(j);
        consoleWrite(" not sorted properly!");
        consoleLineEnd();
        listChain(j, i);
      }
    }
    prev = i;
    const uint32_t c = db.entries[i].key & (db.header.bucketCount - 1u);
    if (c != j) {
      consoleWrite("EID #");
      consoleWriteNumber(i);
      consoleWrite(" found in chain ");
      consoleWriteNumber(j);
      consoleWrite(", should be in chain ");
      consoleWriteNumber(c);
      consoleLineEnd();
      stop = true;
    } else if (chainOfEntry[i] != kNotMet) {
      stop = true;
      consoleWrite("EID #");
      consoleWriteNumber(i);
      consoleWrite(" already in chain ");
      consoleWriteNumber(chainOfEntry[i]);
      consoleWrite(", hash=");
      consoleWriteNumber(j);
      consoleWrite(" dbIndex^[hash]=");
      consoleWriteNumber(db.chainHeads[j]);
      consoleLineEnd();
      errorCount = countUp(errorCount);
      if (chainOfEntry[i] > 0) chainOfEntry[i] = -chainOfEntry[i];
    } else {
      chainOfEntry[i] = static_cast<int32_t>(j);
      i = db.entries[i].link;
    }
    if (--steps < 0) {
      consoleWrite("Chain #");
      consoleWriteNumber(j);
      consoleWrite(" has gone circular!");
      consoleLineEnd();
      stop = true;
      errorCount = countUp(errorCount);
    }
  }
}

// VLCHECK knows no areas: loading must number none and add no names.
void loadWithoutAreas() {
  options.noDupeCheck = false;
  loadDupeDatabase();
}

}  // namespace

void relinkEntry(uint32_t entry) {
  DupeDatabase& db = dupeDatabase;
  uint16_t& head = db.chainHeads[db.entries[entry].key & (db.header.bucketCount - 1u)];
  db.entries[entry].link = head;
  head = static_cast<uint16_t>(entry);
}

void fixDupeFile() {
  consoleWrite("Fixing dupe file...");
  consoleLineEnd();
  loadWithoutAreas();
  DupeDatabase& db = dupeDatabase;
  if (db.loaded && db.header.version == kDupeVersion) {
    const uint32_t n = db.header.entryCount;
    for (uint32_t e = 1; e <= n; ++e) db.entries[e].link = 0;
    for (uint32_t c = 0; c < db.header.bucketCount; ++c) db.chainHeads[c] = 0;
    for (uint32_t e = db.header.nextEntry; e <= n; ++e) relinkEntry(e);
    for (uint32_t e = 1; e < db.header.nextEntry; ++e) relinkEntry(e);
  }
  db.savedNextEntry = -1;
  closeDupeDatabase();
  consoleWrite("Done.");
  consoleLineEnd();
}

uint16_t checkDupeFile() {
  consoleWrite("Checking dupe file...");
  consoleLineEnd();
  std::vector<int32_t> chainOfEntry(kDupeEntryCount + 1, kNotMet);
  uint16_t errorCount = 0;
  loadWithoutAreas();
  DupeDatabase& db = dupeDatabase;
  if (db.loaded && db.header.version == kDupeVersion) {
    chainOfEntry.assign(db.header.entryCount + 1, kNotMet);
    const uint32_t b = db.header.bucketCount;
    for (uint32_t j = 0; j < b; ++j) {
      if (j % 100 == 0 || j == b - 1) {
        consoleWriteNumber(j);
        consoleWrite("\r");
      }
      walkChain(j, chainOfEntry, errorCount);
    }
  }
  consoleLineEnd();
  // Nothing is saved: the check only looks.
  db.file.close();
  startDupeDatabase();
  return errorCount;
}

namespace {

// vlcheck reads no control file: it waits as long as a run with LOCKWAIT
// unset does.
bool lockSystemDirectory(platform::DirectoryLock& lock) {
  int e = platform::lockDirectory("", 0, lock);
  if (e == platform::kLockViolation) {
    consoleWrite("Another VORLAN run is busy in this directory; waiting up to " + std::to_string(settings.LOCKWAIT) +
                 " seconds");
    consoleLineEnd();
    e = platform::lockDirectory("", settings.LOCKWAIT, lock);
  }
  if (e == platform::kLockViolation) return false;
  // A file system that cannot lock lets it go on, as it lets a run.
  if (e != platform::kOk && e != platform::kInvalidFunction) platform::ioStop(e, "locking the system directory");
  return true;
}

void writeUsage() {
  for (const char* line : {"Usage:  VLCHECK [F]", "",
                           "  (none)     Check the chains of VORLAN.DUP in the current directory",
                           "  F          Rebuild the chains first, then check them",
                           "  --help     Help screen", "  --version  Program version"}) {
    consoleWrite(line);
    consoleLineEnd();
  }
}

}  // namespace

int runDupeChecker(const std::vector<std::string>& args) {
  // Asked for help or the version, it prints that and touches no file: a
  // missing VORLAN.DUP would otherwise be created by the check.
  if (!args.empty()) {
    const std::string& a = args.front();
    if (a == "--help" || a == "-?" || a == "/?") {
      writeUsage();
      return 0;
    }
    if (a == "--version") {
      consoleWrite(std::string("VLCHECK ") + kVersion);
      consoleLineEnd();
      return 0;
    }
  }
  platform::consoleClearScreen();
  consoleWrite(std::string("VLCHECK dupe file checker for VORLAN ver ") + kVersion);
  consoleLineEnd();
  // The instance lock of vorlan and vlpack: a run rewrites VORLAN.DUP, and a
  // check read while it does so would find faults that are not there.
  platform::DirectoryLock runLock;
  if (!lockSystemDirectory(runLock)) {
    consoleWrite("Another VORLAN run is busy in this directory; gave up after " + std::to_string(settings.LOCKWAIT) +
                 " seconds, nothing done");
    consoleLineEnd();
    return kExitAnotherRunBusy;
  }
  if (!args.empty()) {
    const std::string& a = args.front();
    auto isF = [&](size_t k) { return a.size() > k && (a[k] == 'F' || a[k] == 'f'); };
    if (isF(0) || isF(1)) fixDupeFile();
  }
  return checkDupeFile() != 0 ? 1 : 0;
}

}  // namespace vorlan
