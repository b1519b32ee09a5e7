/*
 * Joins the pack command, bundle and packet into one line, runs it under the configured timeout
 * and reports the result. A failure shows up in two places, the returned exit code and
 * externalPrograms.startError, and both have to be zero for success.
 */
#include "outbound/archiver_run.h"

#include "common/external_programs.h"
#include "common/log.h"
#include "config/settings.h"
#include "platform/console.h"

namespace vorlan {
namespace {

void consoleLine(const std::string& text) {
  platform::consoleWrite(text);
  platform::consoleLineEnd();
}

}  // namespace

bool runArchiver(const NodeRecord& node, const std::string& bundle, const std::string& packet,
                 const std::string& packetName) {
  const std::string& command = node.packCommand != nullptr ? *node.packCommand : settings.DEFAULTARC;
  const std::string line = command + " " + bundle + " " + packet;
  if (options.debugMode) consoleLine(">" + line);
  const uint16_t status = runProgram(line, settings.PROGRAMTIMEOUT);
  // Copied right after the run, since it is shared state that another program run could change.
  const int startError = externalPrograms.startError;
  if (status != 0) {
    consoleLine("Exitcode = " + std::to_string(status) + " while archiving " + packetName);
  }
  if (startError != 0) {
    consoleLine("Dos error = " + std::to_string(startError) + " while archiving " + packetName);
  }
  // The two console lines above are separate, but either failure or both give a single log entry.
  if (status != 0 || startError != 0) {
    logAt(kLogRun, "Packing " + packet + " for " + fullAddress(node.address) + " failed: " +
                       programFailureText(command, status, startError));
  }
  return status == 0 && startError == 0;
}

}  // namespace vorlan
