// A stored message (*.MSG) from elsewhere in the netmail directory, read the
// way a run reads it: first by the scan for this system's earlier attaches,
// then by the inbound sweep, which re-tosses echomail, unpacks announced
// bundles and cuts sent ones. The same bytes also lie in DUPPATH and are
// re-tossed from there. Nothing may crash, and nothing outside the scratch
// system may be named.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/current_message.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "formats/message_numbers.h"
#include "fuzz_support.h"
#include "inbound/echomail_tossing.h"
#include "inbound/inbound_sweep.h"
#include "msgbase/message_base.h"
#include "outbound/netmail_scan.h"
#include "outbound/packet_slots.h"
#include "platform/dir_search.h"
#include "platform/file.h"

namespace {

using namespace vorlan;

void configure() {
  fuzz::configureTossingSystem();
  settings.FILESPATH = "IN/";
  settings.ARCHIVEPATH = "OUT/";
}

void setUp() {
  fuzz::enterScratchDirectory("stored_message_fuzz",
                              {"MAIL", "IN", "HOLD", "DUP", "TEMP", "OUT", "QBBS"});
  configure();
  fuzz::openTossingSystem();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  for (const char* d : {"MAIL/", "IN/", "HOLD/", "DUP/", "OUT/"}) fuzz::clearDirectory(d);
  closeAllPackets();
  fuzz::clearDirectory("TEMP/");
  // Unpacked packets go; the dupe database stays, open where the run keeps it.
  for (const std::string& name : platform::findNormalFiles("*.*")) {
    if (name != kDupeFileName) platform::deleteFile(name);
  }
  configure();
  resetCurrentMessage();
  netmailNumber = 0;
  badMessageNumber = 0;

  fuzz::writeInput("MAIL/1.MSG", data, size);
  fuzz::writeInput("DUP/1.MSG", data, size);
  scanOutboundAttaches();
  tossInbound();
  retossMessageFile("DUP/", "1.MSG");
  // Only this system's bundle may be cut, and no bundle is ever conjured up.
  if (platform::fileExists("IN/1.MSG")) __builtin_trap();
  return 0;
}
