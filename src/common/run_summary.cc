/*
 * Holds the run's counters in one global, runSummary, which other code raises while mail is
 * processed. noteSetAside both counts and logs a single message, while logRunSummary reads the
 * finished counters once and turns them into the closing lines. resetRunSummary puts everything
 * back to zero.
 */
#include "common/run_summary.h"

#include "common/log.h"
#include "platform/module_state.h"

namespace vorlan {

RunSummaryState runSummary;

void resetRunSummary() { runSummary = RunSummaryState(); }

namespace {
// Defined after runSummary on purpose: within one source file, globals are initialised from top to
// bottom, so the state exists before its reset is handed over.
const platform::ModuleReset kModule(platform::ModuleLayer::kShared, "run summary", resetRunSummary);
}  // namespace

// Asking for an unknown tag creates a zero tally, which then appears in the summary. The reference
// survives the adding of other areas, but not a reset.
AreaTally& areaTally(const std::string& tag) { return runSummary.areas[tag]; }

namespace {

// Indexed by the value of SetAsideReason, so the order must match the enum. A new reason needs a
// text here and a higher kSetAsideReasons; a forgotten text would leave a null pointer for
// std::string.
const char* const kReasonText[kSetAsideReasons] = {
    "Duplicate message",
    "Unknown area",
    "Security violation",
    "Message base full",
    "Message too large",
};

std::string directoryText(std::string_view directory) {
  return directory.empty() ? std::string("the working directory") : std::string(directory);
}

std::string count(uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void noteSetAside(SetAsideReason reason, std::string_view tag, const NetAddress& origin,
                  std::string_view directory, bool stored) {
  const int r = static_cast<int>(reason);
  // Counted before the log level is tested, so the totals do not depend on logging.
  ++runSummary.setAside[r];
  if (!logWanted(kLogRun)) return;
  std::string text = std::string(kReasonText[r]) + " in " + std::string(tag) + " from " +
                     fullAddress(origin);
  text += stored ? ", stored in " + directoryText(directory) : std::string(", dropped");
  logAt(kLogRun, text);
}

void logRunSummary() {
  const RunSummaryState& s = runSummary;
  if (!s.mailPhaseStarted || !logWanted(kLogRun)) return;
  logAt(kLogRun, "Read: " + count(s.packetsRead, "packet", "packets") + ", " +
                     count(s.bundlesRead, "bundle", "bundles") + ", " +
                     count(s.messagesRead, "message", "messages") + "; bad packets: " +
                     std::to_string(s.badPackets) + ", bundles not unpacked: " +
                     std::to_string(s.bundlesNotUnpacked));
  // Summed while the area lines are logged, which is why the "Tossed" line can only follow them.
  uint32_t tossed = 0, stored = 0;
  for (const auto& [tag, t] : s.areas) {
    tossed += t.tossed;
    stored += t.stored;
    logAt(kLogRun, "Area " + tag + ": " + std::to_string(t.tossed) + " tossed, " +
                       std::to_string(t.stored) + " stored, " + std::to_string(t.exported) +
                       " exported");
  }
  logAt(kLogRun, "Tossed: " + count(tossed, "message", "messages") + ", " +
                     std::to_string(stored) + " stored; forwarded: " +
                     count(s.forwarded, "copy", "copies"));
  auto n = [&](SetAsideReason r) { return std::to_string(s.setAside[static_cast<int>(r)]); };
  logAt(kLogRun, "Duplicates: " + n(SetAsideReason::kDuplicate) +
                     "; to netmail: " + std::to_string(s.netmail) +
                     "; unknown area: " + n(SetAsideReason::kUnknownArea) +
                     "; held: " + n(SetAsideReason::kSecurity) +
                     "; base full: " + n(SetAsideReason::kBaseFull) +
                     "; too large: " + n(SetAsideReason::kTooLarge));
  logAt(kLogRun, "Exported: " + count(s.exported, "message", "messages") + "; written: " +
                     count(s.bundlesWritten, "bundle", "bundles") + ", " +
                     count(s.packetsWritten, "packet", "packets"));
}

}  // namespace vorlan
