// The one reset that a run's start-up and every test fixture begin with:
// each module's state, changed as a run changes it, is back as a program
// starts with it.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/current_message.h"
#include "common/external_programs.h"
#include "common/log.h"
#include "common/run_summary.h"
#include "config/flow_keywords.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupes/dupe_database.h"
#include "dupes/message_id_record.h"
#include "formats/message_numbers.h"
#include "inbound/bundle_scratch.h"
#include "inbound/directory_sweep.h"
#include "inbound/echomail_tossing.h"
#include "inbound/packet_input.h"
#include "inbound/packet_reader.h"
#include "msgbase/message_base.h"
#include "outbound/day_code.h"
#include "outbound/forwarded_mail.h"
#include "outbound/forwarding.h"
#include "outbound/netmail_scan.h"
#include "outbound/packet_slots.h"
#include "outbound/secured_point.h"
#include "outbound/seen_by.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/module_state.h"
#include "scan/export_scan.h"

namespace vorlan {
namespace {

// One module's state as a pair of callbacks: change gives it a value it does not have at program
// start, and fresh tells whether the start value is back. Both must look at the same state, and
// change must pick a value that fresh refuses, or the case would pass without any reset.
struct ModuleCase {
  const char* module;
  std::function<void()> change;
  std::function<bool()> fresh;
};

// The test sees only the modules listed here, so a new module with state of its own needs a case,
// or a reset that misses it goes unnoticed. Each case samples one or two values of its module and
// says nothing about the other fields.
TEST(ResetAllModules, EveryModuleIsAsAProgramStartsWithIt) {
  // The log case compares with a newly made LogState, so a changed default level needs no change
  // here. The clock case sets 1990 because the present time cannot be written down as an expected
  // value; any other year shows that the real clock is back.
  const std::vector<ModuleCase> cases = {
      {"settings", [] { settings.SECURE = true;
         // options and settings are separate objects, so this case changes one flag in each and
         // wants both back.
         options.checkOnly = true; },
       [] { return !settings.SECURE && !options.checkOnly; }},
      {"tables", [] { addAka(NetAddress{2, 250, 100, 0, ""}); }, [] { return tables.akas.empty(); }},
      {"flow keywords", [] { flowKeywords.problem = "x"; }, [] { return flowKeywords.problem.empty(); }},
      {"log", [] { logState.level = 3; }, [] { return logState.level == LogState().level; }},
      {"run summary", [] { runSummary.netmail = 5; }, [] { return runSummary.netmail == 0; }},
      {"external programs", [] { externalPrograms.startError = 2; },
       [] { return externalPrograms.startError == 0; }},
      {"current message", [] { CurrentMessage.seenByOffset = 9; },
       [] { return CurrentMessage.seenByOffset == 0; }},
      {"message base", [] { messageBase.baseOpen = true; }, [] { return !messageBase.baseOpen; }},
      {"dupe database", [] { dupeDatabase.insertCount = 3; }, [] { return dupeDatabase.insertCount == 0; }},
      {"message ids", [] { messageIds.changed = true; }, [] { return !messageIds.changed; }},
      {"tossing", [] { tossing.fullBoards.insert(1); }, [] { return tossing.fullBoards.empty(); }},
      {"packet reader", [] { packetReader.packetName = "X"; }, [] { return packetReader.packetName.empty(); }},
      {"directory sweep", [] { directorySweep.passedOver.insert("X"); },
       [] { return directorySweep.passedOver.empty(); }},
      {"packet input", [] { inputStatus = 4; }, [] { return inputStatus == 0; }},
      {"bundle scratch", [] { bundleScratch.staleCleared = true; }, [] { return !bundleScratch.staleCleared; }},
      {"message numbers", [] { netmailNumber = 7;
         // The two numbers are separate variables; if only one of them returned to 0, the case
         // would fail.
         badMessageNumber = 8; },
       [] { return netmailNumber == 0 && badMessageNumber == 0; }},
      {"forwarding", [] { forwardingState.alreadySeen.push_back(NetAddress{}); },
       [] { return forwardingState.alreadySeen.empty(); }},
      {"seen-by", [] { holdMessageLists(); }, [] { return !seenByState.held; }},
      {"packet slots", [] { packetSlots.lastPacketNumber = 5; }, [] { return packetSlots.lastPacketNumber == 0; }},
      {"secured point", [] { securedPoint.generation = 4; }, [] { return securedPoint.generation == 0; }},
      {"forwarded mail", [] { afterForwardedMailSecured([] {}); }, [] { return forwardedMail.waiting.empty(); }},
      {"netmail scan", [] { netmailScan.attachedPackets.insert("X"); },
       [] { return netmailScan.attachedPackets.empty(); }},
      {"day code", [] { dayCode = "MO"; }, [] { return dayCode.empty(); }},
      {"export scan", [] { exportScanState.markWaiting.insert(3); },
       [] { return exportScanState.markWaiting.empty(); }},
      {"exit routines", [] { platform::refuseCheckedAllocationsForTesting(1); },
       [] { return !platform::checkedAllocationRefused(); }},
      {"clock", [] { platform::setClockForTesting(platform::DosDateTime{1990, 1, 2, 3, 4, 5, 0}); },
       [] { return platform::localNow().year != 1990; }},
  };
  // All changes are made before the single reset, so that it meets every listed module out of its
  // start state at once.
  for (const ModuleCase& c : cases) c.change();
  // In a run startModules goes on from here with further steps such as fixDayCode; they are left
  // out because the cases ask for the bare start state.
  platform::resetAllModules();
  // EXPECT_TRUE goes on after a failure, so one module that kept its state does not hide the next,
  // and the name in the message tells which case it was.
  for (const ModuleCase& c : cases) EXPECT_TRUE(c.fresh()) << c.module;
}

}  // namespace
}  // namespace vorlan
