// Phases whose modules have not landed yet end up here: each does nothing, so
// the run goes on with the steps that exist. A module that implements one
// overrides the weak definition below; this file goes once all have landed.
#include <string>

#include "config/config_report.h"
#include "config/control_file.h"
#include "dupes/dupe_database.h"
#include "inbound/archive_unpacking.h"
#include "inbound/inbound_sweep.h"
#include "inbound/packet_input.h"
#include "msgbase/message_base.h"
#include "outbound/file_attaches.h"
#include "outbound/netmail_scan.h"
#include "outbound/packet_slots.h"
#include "scan/export_scan.h"

#define VORLAN_PENDING __attribute__((weak))

namespace vorlan {

VORLAN_PENDING void tossInbound() {}

}  // namespace vorlan
