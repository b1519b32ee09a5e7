// What one run did, counted as it happens, for the closing summary that
// VORLAN.LOG gets at LOGLEVEL 2; and the log line of each message set aside.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "formats/net_address.h"

namespace vorlan {

// Why a message was not stored where its area would put it.
enum class SetAsideReason : int {
  kDuplicate,
  kUnknownArea,
  kSecurity,
  kBaseFull,
  kTooLarge,
};
constexpr int kSetAsideReasons = 5;

struct AreaTally {
  uint32_t tossed = 0;    // accepted for the area (not a duplicate, not set aside)
  uint32_t stored = 0;    // of those, written onto its board
  uint32_t exported = 0;  // local messages of the area sent out
};

struct RunSummaryState {
  bool mailPhaseStarted = false;
  uint32_t packetsRead = 0;
  uint32_t bundlesRead = 0;
  uint32_t messagesRead = 0;  // from packets and re-tossed stored messages
  uint32_t badPackets = 0;    // set aside in HOLDPATH, whole
  uint32_t bundlesNotUnpacked = 0;
  uint32_t netmail = 0;       // stored in the netmail directory as netmail
  uint32_t forwarded = 0;     // copies written into outbound packets
  uint32_t exported = 0;
  uint32_t packetsWritten = 0;
  uint32_t bundlesWritten = 0;
  uint32_t setAside[kSetAsideReasons] = {};
  std::map<std::string, AreaTally> areas;  // by tag, so the summary lists them in order
};

extern RunSummaryState runSummary;
void resetRunSummary();

AreaTally& areaTally(const std::string& tag);

// Counts a message set aside and, at LOGLEVEL 2, logs it with its area and
// origin: stored in `directory`, or dropped when `stored` is false.
void noteSetAside(SetAsideReason reason, std::string_view tag, const NetAddress& origin,
                  std::string_view directory, bool stored = true);

// The closing summary, at LOGLEVEL 2; nothing when the mail phase never began.
void logRunSummary();

}  // namespace vorlan
