/*
 * Carries out one vlpack run from the arguments to the exit code. Settings and purge rules come
 * first, then the lock on the system directory, then the completion of a swap that an earlier run
 * left pending. After that the base is locked, read, checked, planned and written. The new files
 * replace the old in two steps, commit and complete, so that the next run can finish a swap that
 * broke off. File errors go to check(), other obstacles return an exit code.
 */
#include "pack/pack_run.h"

#include "config/control_file.h"
#include "config/run_guard.h"
#include "config/settings.h"
#include "config/tables.h"
#include "formats/net_address.h"
#include "msgbase/base_spelling.h"
#include "msgbase/pack_journal.h"
#include "pack/base_image.h"
#include "pack/base_writer.h"
#include "pack/pack_options.h"
#include "pack/pack_report.h"
#include "pack/purge_plan.h"
#include "pack/purge_rules.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/directory_lock.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/path.h"

namespace vorlan::pack {
namespace {

void say(const std::string& line) {
  platform::consoleWrite(line);
  platform::consoleLineEnd();
}

int refuse(const std::string& line) {
  platform::consoleErrorLine("vlpack: " + line);
  return kExitRefused;
}

// Callers go straight on after this with no failure path of their own, so they count on ioStop not
// returning.
void check(int error, const std::string& what) {
  if (error != 0) platform::ioStop(error, what);
}

// An unknown tag gives 0, which the rule parser and --board both turn down because it lies outside
// 1 to 200.
int boardOfArea(const std::string& tag) {
  const AreaRecord* area = findArea(tag);
  return area != nullptr ? area->board : 0;
}

std::string areaOfBoard(int board) {
  for (const auto& a : tables.areas) {
    if (a->board == board) return a->tag;
  }
  return "";
}

// The settings of VORLAN.CTL (QUICKBBSPATH, the areas' boards), when there is one.
bool readSettings(const PackOptions& o, std::string* problem) {
  // Settings, tables and options are globals; resetting them keeps a second call in one process
  // from starting with the values of the first.
  resetSettings();
  resetTables();
  options = Options{};
  if (o.controlFile) {
    options.controlFileGiven = true;
    options.controlFileOption = *o.controlFile;
  } else if (!platform::fileExists("VORLAN.CTL")) {
    if (!o.baseDir) {
      *problem = "no VORLAN.CTL in this directory: run vlpack in the system directory, or name the base with --base";
      return false;
    }
    return true;
  }
  readConfiguration();  // a bad control file ends the program as it ends vorlan
  return true;
}

// --base wins over QUICKBBSPATH even when a control file was read. File names are appended
// directly, so "msg" has to become "msg/" to give "msg/MSGINFO.BBS"; an empty name stays empty and
// means the current directory.
std::string baseDirectory(const PackOptions& o) {
  if (!o.baseDir) return settings.QUICKBBSPATH;
  std::string dir = *o.baseDir;
  if (!dir.empty() && !platform::isPathSeparator(dir.back())) dir += "/";
  return dir;
}

bool readRules(const PackOptions& o, PurgeRules& rules, std::string* problem) {
  if (o.noPurge) return true;
  const std::string name = o.rulesFile.value_or("VLPACK.CTL");
  // readPurgeRules takes a missing file for no rules. That suits the default VLPACK.CTL, but a
  // file named on the command line has to exist, or a mistyped name would pass unnoticed.
  if (o.rulesFile && !platform::fileExists(name)) {
    *problem = "cannot find the rules file " + name;
    return false;
  }
  std::string why;
  const int e = readPurgeRules(name, rules, boardOfArea, &why);
  if (e == -1) {
    *problem = why;
    return false;
  }
  check(e, "reading " + name);
  // Limits from the command line go on after the file and so win over it, on each board or just on
  // those named with --board.
  if (o.boards.empty()) {
    rules.override(0, o.limits);
    return true;
  }
  for (const std::string& b : o.boards) {
    std::string upper = b;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    bool valid = false;
    int board = static_cast<int>(parseNumber(upper, &valid));
    if (!valid) board = boardOfArea(upper);
    // This test also keeps 0 away from override(), which would take it for all boards and put the
    // limits on the whole base.
    if (board < 1 || board > kBoardCount) {
      *problem = "--board " + b + " is neither a board from 1 to 200 nor an area with a board";
      return false;
    }
    rules.override(board, o.limits);
  }
  return true;
}

// One run at a time in the system directory, as vorlan takes it: a pack
// replaces the files a toss would be writing. False when the other run did
// not end within LOCKWAIT.
bool lockSystemDirectory(platform::DirectoryLock& lock) {
  // The first try does not wait, so the message about waiting can come out before the long one
  // starts. kInvalidFunction counts as success below, and the run then goes on without this lock.
  int e = platform::lockDirectory("", 0, lock);
  if (e == platform::kLockViolation && settings.LOCKWAIT > 0) {
    say("Another run is busy in this directory; waiting up to " + std::to_string(settings.LOCKWAIT) + " seconds");
    e = platform::lockDirectory("", settings.LOCKWAIT, lock);
  }
  if (e == platform::kLockViolation) return false;
  if (e != platform::kOk && e != platform::kInvalidFunction) check(e, "locking the system directory");
  return true;
}

int32_t today() {
  const platform::DosDateTime now = platform::localNow();
  return dayNumber(now.year, now.month, now.day);
}

// Call this after a pending swap has been completed and with the base locked, so that the files
// deleted here belong to no swap that still needs them.
void clearLeftovers(const BaseImage& image) {
  std::vector<std::string> names = temporaryNames(image.names);
  names.push_back("VLPACK.NEW");
  for (const std::string& n : names) {
    const std::string name = image.dir + n;
    if (platform::fileExists(name)) check(platform::deleteFile(name), "deleting " + name);
  }
}

}  // namespace

int runPack(const std::vector<std::string>& args) {
  const PackOptions o = parsePackOptions(args);
  if (!o.error.empty()) {
    platform::consoleErrorLine("vlpack: " + o.error);
    platform::consoleErrorLine("Try \"vlpack --help\".");
    return kExitUsage;
  }
  if (o.help) {
    for (const std::string& line : packUsageLines()) say(line);
    return kExitPacked;
  }
  if (o.version) {
    say(std::string("vlpack ") + kVersion);
    return kExitPacked;
  }
  std::string problem;
  if (!readSettings(o, &problem)) return refuse(problem);
  PurgeRules rules;
  if (!readRules(o, rules, &problem)) return refuse(problem);
  const std::string dir = baseDirectory(o);
  const std::string where = dir.empty() ? "the current directory" : dir;
  platform::DirectoryLock runLock;
  // LOCKWAIT comes from the control file, which is why the settings are read before the lock is
  // taken.
  if (!lockSystemDirectory(runLock)) {
    platform::consoleErrorLine("vlpack: another run is busy in this directory; gave up after LOCKWAIT " +
                               std::to_string(settings.LOCKWAIT) + ", nothing done");
    return kExitAnotherRunBusy;
  }

  // This comes before MSGINFO.BBS is opened and the base is read, so that both find the completed
  // files and not a mix of old and new. A dry run may change nothing and has to refuse.
  if (packSwapPending(dir)) {
    if (o.dryRun) return refuse("an interrupted pack of the message base in " + where + " waits to be completed; run vlpack (or vorlan) without --dry-run");
    check(completePackSwap(dir), "completing the interrupted pack in " + where);
    say("Completed the interrupted pack of the message base in " + where);
  }

  // The lock every writer of the base takes, held from the first read to the
  // last rename: nothing is added to the old base once it has been read.
  platform::File lock;
  // A dry run takes no lock on the base, so its figures can be out of date if another program
  // writes meanwhile.
  if (!o.dryRun) {
    const int e = lock.open(dir + "MSGINFO.BBS", platform::OpenMode::kReadWrite);
    if (e == platform::kFileNotFound || e == platform::kPathNotFound) {
      return refuse("no message base in " + where + " (MSGINFO.BBS is missing)");
    }
    check(e, "opening MSGINFO.BBS");
    const int l = lock.lockRange(406, 2);
    if (l != platform::kOk && l != platform::kInvalidFunction) check(l, "locking MSGINFO.BBS");
  }

  const BaseSpelling spelling = findBaseSpelling(dir);
  if (spelling.mixed()) {
    return refuse("two message bases in " + where + ": " + spelling.first + " and " + spelling.second +
                  "; keep one set");
  }
  BaseImage image;
  check(readBaseImage(dir, spelling.lowerCase, image), "reading the message base in " + where);
  if (!image.anyFile) return refuse("no message base in " + where);
  if (!image.problems.empty()) {
    if (!o.repair) {
      platform::consoleErrorLine("vlpack: the message base in " + where + " is damaged; nothing was changed:");
      for (const std::string& p : image.problems) platform::consoleErrorLine("  " + p);
      platform::consoleErrorLine("vlpack --repair packs it from its headers: the index files and MSGINFO.BBS are rebuilt, text past the end of MSGTXT.BBS is cut.");
      return kExitRefused;
    }
    if (o.keepNumbers) {
      for (const std::string& p : image.problems) {
        // This goes by the wording: a problem text about numbering has to contain "message number"
        // to be recognised here.
        if (p.find("message number") != std::string::npos) {
          return refuse("--keep-numbers cannot keep the numbers of a base whose numbers are damaged (" + p + ")");
        }
      }
    }
    for (const std::string& p : image.problems) say("Repairing: " + p);
  }
  for (const std::string& n : image.notes) say("Note: " + n);

  const PurgePlan plan = planPurge(image.messages, rules, today(), !o.noPurge);
  uint32_t kept = 0;
  for (bool k : plan.keep) kept += k ? 1 : 0;
  // New numbers run from 1, so 32767 kept messages pass and 32768 are refused before the new files
  // are written. With --keep-numbers no new ones are given out.
  if (!o.keepNumbers && kept > 32767) {
    return refuse(std::to_string(kept) + " messages would stay: more than the 32767 numbers a base has");
  }

  say("VLPACK " + std::string(kVersion) + ": message base in " + where);
  PackedBase packed;
  if (!o.dryRun) clearLeftovers(image);
  // A dry run makes the same call with writing turned off, because the report needs the figures in
  // packed either way.
  check(writePackedBase(image, plan, o.keepNumbers, !o.dryRun, packed), "writing the packed base in " + where);
  if (!o.dryRun) {
    // The order matters: until the commit a broken run leaves the old base in force, and after it
    // packSwapPending() lets the next run finish the swap.
    check(commitPackSwap(dir, packed.steps), "committing the packed base in " + where);
    check(completePackSwap(dir), "putting the packed base in place in " + where);
  }
  for (const std::string& line : packReport(image, plan, packed, areaOfBoard, o.dryRun)) say(line);
  return kExitPacked;
}

}  // namespace vorlan::pack
