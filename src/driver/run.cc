#include "driver/run.h"

#include <string>
#include <vector>

#include "common/current_message.h"
#include "common/log.h"
#include "common/run_summary.h"
#include "config/config_report.h"
#include "config/control_file.h"
#include "config/run_guard.h"
#include "config/settings.h"
#include "config/tables.h"
#include "driver/config_check.h"
#include "driver/options.h"
#include "dupes/dupe_database.h"
#include "dupes/message_id_record.h"
#include "formats/message_numbers.h"
#include "inbound/archive_unpacking.h"
#include "inbound/inbound_sweep.h"
#include "msgbase/message_base.h"
#include "outbound/day_code.h"
#include "outbound/file_attaches.h"
#include "outbound/flow_paths.h"
#include "outbound/forwarded_mail.h"
#include "outbound/netmail_scan.h"
#include "outbound/packet_slots.h"
#include "outbound/secured_point.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/heap_layout.h"
#include "platform/module_state.h"
#include "scan/export_scan.h"

namespace vorlan {
namespace {

bool isOptionLike(const std::string& a) { return !a.empty() && (a[0] == '-' || a[0] == '/'); }

// Every module fresh, then what a run adds to that: its weekday, the exit
// routines of the base and the dupes, and the dupe ring saved only with the
// packets.
void startModules() {
  platform::resetAllModules();
  fixDayCode();
  startMessageBase();
  installDupeStopRoutine();
  startForwardedMail();
}

// Console text that ends the run, in the log too when LOGLEVEL asks for it.
[[noreturn]] void endWith(const char* text, int exitCode) {
  platform::consoleWrite(text);
  platform::consoleLineEnd();
  logAt(kLogRun, text);
  platform::terminateProgram(exitCode);
}

// Every end of a run, the stops included: what stopped it in words, what it
// did, and the exit code.
void logEndOfRun(int exitCode, std::string_view report) {
  // The stop's report names the operation and the cause in words.
  if (!report.empty()) logAt(kLogRun, report);
  logRunSummary();
  logAt(kLogRun, "VORLAN ended, exit code " + std::to_string(exitCode));
}

void logStartOfRun(const std::vector<std::string>& args) {
  std::string text = std::string("VORLAN ") + kVersion + " started";
  for (size_t i = 0; i < args.size(); ++i) text += (i == 0 ? ": " : " ") + args[i];
  logAt(kLogRun, text);
}

void writeReplyLinkFile() {
  if (!options.replyLinkGiven) return;
  std::string body;
  for (const auto& area : tables.areas) {
    if (area->tossed) body += area->tag + "\r\n";
  }
  platform::File f;
  if (int e = f.open(options.replyLinkFile, platform::OpenMode::kCreate)) {
    platform::ioStop(e, "creating " + options.replyLinkFile);
  }
  if (int e = f.write(body)) platform::ioStop(e, "writing " + options.replyLinkFile);
  if (int e = f.close()) platform::ioStop(e, "closing " + options.replyLinkFile);
}

}  // namespace

int runVorlan(int argc, char** argv) {
  platform::installHeapHandler();
  platform::keepLargeBlocksApart();
  startModules();
  settings.MSGBUFSIZE = kLargestMessageBuffer;

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  handleInformationOptions(args);

  platform::consoleClearScreen();
  platform::consoleWrite(std::string("VORLAN ") + kVersion);
  platform::consoleLineEnd();
  platform::consoleLineEnd();

  parseOptions(args);
  if (options.checkOnly) platform::terminateProgram(runConfigurationCheck());
  // The end of a run is logged from here on, as LOGLEVEL says; a fatal error
  // in the configuration is logged in any case.
  platform::setEndObserver(logEndOfRun);
  readConfiguration();
  if (options.debugMode) writeConfigurationReport();
  lockSystemDirectory();
  // Once the directory is this run's, so that the lines of two runs that
  // overlap do not interleave.
  logStartOfRun(args);
  requireConfiguredDirectories();

  if (!allocateMessageBuffer(settings.MSGBUFSIZE)) endWith("Can't allocate message buffer!", 1);
  netmailNumber = 0;

  bool packetNamesGiven = false;
  for (const std::string& a : args) {
    if (!isOptionLike(a)) {
      packetNamesGiven = true;
      break;
    }
  }

  openMessageBase();
  if (!messageBaseOpen()) endWith("Could not open message base!", 0);
  runSummary.mailPhaseStarted = true;
  loadDupeDatabase();
  loadMessageIds();
  // Before anything is tossed: what a killed run left past its last secured
  // point is taken back, so that tossing its sources again stores and sends
  // that mail once.
  undoKilledRun();
  // The flow-file outbound finds what waits when it packs, under each node's busy flag.
  if (!flowOutboundOn()) scanOutboundAttaches();

  if (packetNamesGiven) {
    for (const std::string& a : args) {
      if (isOptionLike(a)) continue;
      std::string pattern = a;
      if (pattern.find('.') == std::string::npos) pattern += ".PKT";
      tossArchives("", pattern);
    }
  } else {
    if (options.inboundOnly || !options.outboundOnly) tossInbound();
    if (options.outboundOnly || !options.inboundOnly) scanOutbound();
  }

  finishOutbound();
  closeDupeDatabase();
  closeMessageBase();
  forgetSecuredPoint();
  writeReplyLinkFile();
  platform::terminateProgram(0);
}

}  // namespace vorlan
