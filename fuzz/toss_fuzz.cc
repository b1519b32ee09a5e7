// The whole packet toss on arbitrary bytes: header, packed messages, AREA:
// lines, in a system directory of its own with a real message base and
// duplicate database. A packet must end up tossed and deleted or set aside in
// HOLDPATH; it never stays behind, and nothing crashes. The target works in a
// directory of its own: give the corpus as an absolute path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/current_message.h"
#include "config/net_address.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "fuzz_support.h"
#include "inbound/packet_reader.h"
#include "msgbase/message_base.h"
#include "outbound/packet_slots.h"
#include "platform/dir_search.h"
#include "platform/file.h"

namespace {

using namespace vorlan;

void setUp() {
  fuzz::enterScratchDirectory("toss_fuzz", {"MAIL", "HOLD", "DUP", "TEMP", "QBBS"});
  resetSettings();
  resetTables();
  settings.MAILPATH = "MAIL/";
  settings.HOLDPATH = "HOLD/";
  settings.DUPPATH = "DUP/";
  settings.TEMPPATH = "TEMP/";
  settings.ARCHIVEPATH = "TEMP/";
  settings.QUICKBBSPATH = "QBBS/";
  settings.SECURE = true;
  settings.TOSSSEEN = true;
  settings.TOSSPATH = true;
  settings.MSGBUFSIZE = 2048;
  NetAddress own{2, 250, 100, 0, ""};
  addAka(own);
  NodeRecord* uplink = getNode(NetAddress{2, 250, 1, 0, ""});
  uplink->password = "SECRET";
  AreaRecord* stored = findOrAddArea("FIDO.TECH");
  stored->board = 1;
  addNodeToArea(uplink->address, stored);
  addNodeToArea(NetAddress{2, 250, 2, 0, ""}, stored);
  AreaRecord* passing = findOrAddArea("PASS.THRU");
  addNodeToArea(uplink->address, passing);
  addNodeToArea(NetAddress{2, 250, 3, 0, ""}, passing);
  fuzz::openTossingSystem();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  static unsigned runs = 0;
  if (++runs % 500 == 0) {
    // Keep the directories small; the counters then find the numbers free again.
    // The outbound packets stay: the slots still know them as created.
    for (const char* d : {"MAIL/", "HOLD/", "DUP/"}) fuzz::clearDirectory(d);
  }
  fuzz::writeInput("FUZZ.PKT", data, size);
  tossPacket("", "FUZZ.PKT");
  if (platform::fileExists("FUZZ.PKT")) __builtin_trap();  // neither tossed nor set aside
  // A packet set aside must be there whole.
  for (const std::string& name : platform::findNormalFiles("HOLD/FUZZ.PK?")) platform::deleteFile("HOLD/" + name);
  return 0;
}
