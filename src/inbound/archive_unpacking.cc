#include "inbound/archive_unpacking.h"

#include <string_view>

#include "common/current_message.h"
#include "common/external_programs.h"
#include "common/log.h"
#include "common/run_summary.h"
#include "config/settings.h"
#include "inbound/archive_kind.h"
#include "inbound/echomail_tossing.h"
#include "inbound/packet_reader.h"
#include "platform/exit.h"
#include "platform/file.h"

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

}  // namespace

void TossArc(const std::string& directory, const std::string& nameIn) {
  const std::string name = upperCased(nameIn);
  if (extensionBegins(name, ".PKT")) {
    tossPacket(directory, name);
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
  if (!fitsOneArgument(path)) {
    setAside(directory, name, "Unable to dearchive " + name + ", blank in its path!");
    return;
  }
  const std::string command = unpackCommand(kind);
  const uint16_t status = runProgram(command + " " + path);
  const int startError = externalPrograms.startError;
  if (status != 0 || startError != 0) {
    setAside(directory, name,
             "Unable to dearchive " + name + ", exit code=" + std::to_string(status) +
                 ", dosError=" + std::to_string(startError) + "!");
    logAt(kLogRun, "Unpacking " + path + " failed: " +
                       programFailureText(command, status, startError));
    return;
  }
  if (int e = platform::deleteFile(path)) platform::ioStop(e, "deleting " + path);
  ++runSummary.bundlesRead;
  logAt(kLogDetail, "Unpacked bundle " + name);
  tossPackets("", "*.PKT");
}

void tossArchives(const std::string& directory, const std::string& pattern) {
  sweepFiles(directory, pattern, TossArc);
}

}  // namespace vorlan
