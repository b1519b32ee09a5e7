#include "driver/run.h"

#include <string>
#include <vector>

#include "common/current_message.h"
#include "config/config_report.h"
#include "config/control_file.h"
#include "config/settings.h"
#include "config/tables.h"
#include "driver/options.h"
#include "driver/run_guard.h"
#include "dupes/dupe_database.h"
#include "inbound/archive_unpacking.h"
#include "inbound/inbound_sweep.h"
#include "inbound/message_numbers.h"
#include "inbound/packet_input.h"
#include "msgbase/message_base.h"
#include "outbound/day_code.h"
#include "outbound/file_attaches.h"
#include "outbound/netmail_scan.h"
#include "outbound/packet_slots.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "scan/export_scan.h"

namespace vorlan {
namespace {

bool isOptionLike(const std::string& a) { return !a.empty() && (a[0] == '-' || a[0] == '/'); }

void startModules() {
  resetSettings();
  resetTables();
  netmailNumber = 0;
  badMessageNumber = 0;
  fixDayCode();
  startMessageBase();
  startDupeDatabase();
  installDupeStopRoutine();
  startOutboundPackets();
  resetPacketInput();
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
  startModules();
  settings.MSGBUFSIZE = 16384;

  platform::consoleClearScreen();
  platform::consoleWrite(std::string("VORLAN ") + kVersion);
  platform::consoleLineEnd();
  platform::consoleLineEnd();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  parseOptions(args);
  readConfiguration();
  if (options.debugMode) writeConfigurationReport();
  lockSystemDirectory();
  requireConfiguredDirectories();

  if (!allocateMessageBuffer(settings.MSGBUFSIZE)) {
    platform::consoleWrite("Can't allocate message buffer!");
    platform::consoleLineEnd();
    platform::terminateProgram(1);
  }
  netmailNumber = 0;

  bool packetNamesGiven = false;
  for (const std::string& a : args) {
    if (!isOptionLike(a)) {
      packetNamesGiven = true;
      break;
    }
  }

  openMessageBase();
  if (!messageBaseOpen()) {
    platform::consoleWrite("Could not open message base!");
    platform::consoleLineEnd();
    platform::terminateProgram(0);
  }
  loadDupeDatabase();
  scanOutboundAttaches();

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
  writeReplyLinkFile();
  platform::terminateProgram(0);
}

}  // namespace vorlan
