#include "inbound/archive_unpacking.h"

#include <string_view>

#include "common/current_message.h"
#include "common/external_programs.h"
#include "common/log.h"
#include "common/run_summary.h"
#include "config/settings.h"
#include "formats/text_fields.h"
#include "inbound/archive_kind.h"
#include "inbound/bundle_scratch.h"
#include "inbound/directory_sweep.h"
#include "inbound/echomail_tossing.h"
#include "inbound/packet_reader.h"
#include "outbound/forwarded_mail.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_tree.h"
#include "platform/path.h"
#include "platform/process.h"

namespace vorlan {
namespace {

bool extensionBegins(const std::string& name, const std::string& extension) {
  const size_t dot = name.find('.');
  return dot != std::string::npos && name.compare(dot, extension.size(), extension) == 0;
}

// The archiver gets its arguments split at blanks, so a name holding one would
// reach it as two words: another archive, or a switch. Such a file is never
// handed to it.
bool fitsOneArgument(std::string_view name) {
  return name.find_first_of(" \t") == std::string_view::npos;
}

// Logs why the file stays unread and puts it in HOLDPATH. A file that cannot
// be moved there is remembered, so that the sweep goes on with the next name
// instead of finding this one again forever.
void setAside(const std::string& directory, const std::string& name, const std::string& message) {
  logLine(message);
  ++runSummary.bundlesNotUnpacked;
  const std::string path = directory + name;
  // Only a regular file is ever moved: a name that is a directory stays.
  if (!platform::fileExists(path)) return;
  int error = 0;
  if (!moveFile(path, settings.HOLDPATH + name, &error)) {
    logLine(name + " could not be moved to " + settings.HOLDPATH + ", left in place");
    logMoveFailure(name, error);
    passOver(path);
  }
}

// The first bytes of the file, or false when it cannot be opened.
bool readHead(const std::string& path, std::string& head) {
  platform::File f;
  if (f.open(path, platform::OpenMode::kRead) != 0) return false;
  char bytes[kArchiveProbeBytes];
  size_t got = 0;
  if (int e = f.read(bytes, sizeof bytes, &got)) platform::ioStop(e, "reading " + path);
  if (int e = f.close()) platform::ioStop(e, "closing " + path);
  head.assign(bytes, got);
  return true;
}

std::string dearchiveFailure(const std::string& name, uint16_t status, int startError) {
  return "Unable to dearchive " + name + ", exit code=" + std::to_string(status) +
         ", dosError=" + std::to_string(startError) + "!";
}

// Unpacks into a scratch directory of its own, within the bounds, and keeps
// only the packets. Whatever goes wrong, the bundle goes to HOLDPATH whole
// and nothing it held is tossed: a damaged bundle tossed in part would lose
// the rest when it is deleted.
void unpackBundle(const std::string& directory, const std::string& name, ArchiveKind kind,
                  const std::string& bundle, const std::string& here) {
  int64_t bundleSize = 0;
  {
    platform::File f;
    if (f.open(directory + name, platform::OpenMode::kRead) == 0) bundleSize = f.knownSize();
  }
  const UnpackBounds bounds = unpackBoundsFor(bundleSize);
  const std::string scratch = openScratch();
  if (scratch.empty()) {
    logLine("Unable to dearchive " + name + ", no scratch directory in the current directory: left in place");
    passOver(directory + name);
    return;
  }
  platform::ChildOptions options;
  options.workingDirectory = scratch;
  options.timeLimitSeconds = settings.PROGRAMTIMEOUT;
  // Watched while it runs, not limited per file: a file size limit would
  // also hit the archiver's console output when that goes to a large file.
  options.watch = [&] { return boundExceeded(platform::tallyBelow(scratch), bounds).empty(); };
  const std::string command = unpackCommand(kind);
  // The packets tossed before go first: those of this bundle may bear their
  // names, and the base's lock under MULTI is never held while an archiver
  // runs.
  secureForwardedMail();
  const uint16_t status = runProgram(command + " " + bundle, options);
  const ExternalProgramsState ran = externalPrograms;
  if (ran.interruptedBy != 0) {
    closeScratch();
    platform::terminateBySignal(ran.interruptedBy);
  }
  const platform::TreeTally unpacked = platform::tallyBelow(scratch);
  std::string failure, why;
  if (ran.timedOut) {
    failure = "Unable to dearchive " + name + ", still running after " +
              std::to_string(settings.PROGRAMTIMEOUT) + " seconds!";
  } else if (std::string over = boundExceeded(unpacked, bounds); !over.empty()) {
    failure = "Unable to dearchive " + name + ", " + over + "!";
  } else if (status != 0 || ran.startError != 0 || ran.stopped) {
    failure = dearchiveFailure(name, status, ran.startError);
    why = programFailureText(command, status, ran.startError);
  } else if (unpacked.files == 0) {
    // A bundle is never empty: an archiver that finds nothing in one (lhasa
    // in an LHA bundle cut within its first header) read a damaged one.
    failure = "Unable to dearchive " + name + ", nothing unpacked!";
  }
  uint64_t dropped = 0;
  if (failure.empty() && !movePacketsUp(here, dropped)) {
    failure = "Unable to dearchive " + name + ", its packets could not be placed!";
  }
  closeScratch();
  const std::string path = directory + name;
  if (!failure.empty()) {
    setAside(directory, name, failure);
    if (!why.empty()) logAt(kLogRun, "Unpacking " + path + " failed: " + why);
    return;
  }
  if (dropped != 0) logLine(name + ": " + std::to_string(dropped) + " files that are not packets deleted");
  if (int e = platform::deleteFile(path)) platform::ioStop(e, "deleting " + path);
  ++runSummary.bundlesRead;
  logAt(kLogDetail, "Unpacked bundle " + name);
  tossPackets("", "*.PKT");
}

}  // namespace

void TossArc(const std::string& directory, const std::string& nameIn) {
  const std::string name = upperCased(nameIn);
  if (extensionBegins(name, ".PKT")) {
    tossPacket(directory, name, nameIn);
    return;
  }
  if (extensionBegins(name, ".MSG")) {
    retossMessageFile(directory, name);
    return;
  }
  const std::string path = directory + name;
  std::string head;
  // A directory of that name opens on Linux but is no bundle.
  if (!platform::fileExists(path) || !readHead(path, head)) {
    setAside(directory, name, "Unable to open " + name + " in TossArc!");
    logAt(kLogRun, "Unpacking " + path + " failed: " +
                       (platform::fileExists(path) ? "it cannot be read" : "it is not there"));
    return;
  }
  const ArchiveKind kind = identifyArchive(head);
  if (kind == ArchiveKind::kUnknown) {
    setAside(directory, name, "Unable to identify archiver for " + name + "!");
    logAt(kLogRun, "Unpacking " + path + " failed: its first bytes are no ARC, LHA, ZIP or ARJ "
                   "archive (often a file received only in part)");
    return;
  }
  const platform::ResolvedPath resolved = platform::resolvePath(path);
  const std::string here = platform::currentHostDirectory();
  // The archiver runs in the scratch directory, one level down.
  const std::string bundle =
      !resolved.path.empty() && resolved.path[0] == '/' ? resolved.path : "../" + resolved.path;
  if (resolved.error != 0 || !fitsOneArgument(bundle)) {
    setAside(directory, name, "Unable to dearchive " + name + ", blank in its path!");
    return;
  }
  unpackBundle(directory, name, kind, bundle, here);
}

bool shapedLikeMail(const std::string& directory, const std::string& nameIn) {
  const std::string name = upperCased(nameIn);
  if (extensionBegins(name, ".PKT")) return true;
  std::string head;
  return platform::fileExists(directory + name) && readHead(directory + name, head) &&
         identifyArchive(head) != ArchiveKind::kUnknown;
}

void tossArchives(const std::string& directory, const std::string& pattern) {
  sweepFiles(directory, pattern, TossArc);
  // The packets tossed go before another sweep could find them again.
  secureForwardedMail();
}

}  // namespace vorlan
