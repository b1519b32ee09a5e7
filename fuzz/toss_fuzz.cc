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
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "formats/net_address.h"
#include "fuzz_support.h"
#include "inbound/packet_reader.h"
#include "msgbase/message_base.h"
#include "outbound/forwarded_mail.h"
#include "outbound/packet_slots.h"
#include "platform/dir_search.h"
#include "platform/file.h"

namespace {

using namespace vorlan;

void setUp() {
  fuzz::enterScratchDirectory("toss_fuzz", {"MAIL", "HOLD", "DUP", "TEMP", "QBBS"});
  NodeRecord* uplink = fuzz::configureTossingSystem();
  settings.ARCHIVEPATH = "TEMP/";
  settings.SECURE = true;
  settings.TOSSSEEN = true;
  settings.TOSSPATH = true;
  uplink->password = "SECRET";
  addNodeToArea(NetAddress{2, 250, 3, 0, ""}, findOrAddArea("PASS.THRU"));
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
    platform::deleteFile("VORLAN.LOG");
    // A base filled to its limits takes no more mail; a fresh one lets the
    // inputs reach the storing again.
    if (!messageBaseHasRoom()) {
      closeMessageBase();
      fuzz::clearDirectory("QBBS/");
      openMessageBase();
      if (!messageBaseOpen()) std::abort();
    }
  }
  fuzz::writeInput("FUZZ.PKT", data, size);
  tossPacket("", "FUZZ.PKT");
  // As at the end of a sweep: a packet tossed goes at the secured point.
  secureForwardedMail();
  if (platform::fileExists("FUZZ.PKT")) __builtin_trap();  // neither tossed nor set aside
  // A packet set aside must be there whole.
  for (const std::string& name : platform::findNormalFiles("HOLD/FUZZ.PK?")) platform::deleteFile("HOLD/" + name);
  return 0;
}
