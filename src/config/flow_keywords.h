// The control-file lines of the flow-file outbound: OUTBOUND, ROUTE,
// BUSYAGE and DIRECT. Each takes the rest of its line after the keyword.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace vorlan {

// A mistake in one of these lines, waiting for the reader to report it.
struct FlowKeywordState {
  std::string problem;
};
extern FlowKeywordState flowKeywords;

// The mistake of the line just applied, if any (empty otherwise); clears it.
std::string takeFlowKeywordProblem();

void outboundLine(std::string& line);
void routeLine(std::string& line);
void busyAgeLine(std::string& line);
void directLine(std::string& line);

// After the whole control file: with OUTBOUND, packets of a busy node wait
// in TEMPPATH for a later run, so it must not be a directory whose packets
// are tossed as inbound mail. The problem's text, or empty.
std::string checkFlowSettings();

// "*", "2:*", "2:250/*", "2:250/10", "2:250/10.*", "2:250/10.3": parts left
// out at the end match anything. False for any other text.
bool parseAddressPattern(std::string_view text, AddressPattern& out);
bool patternMatches(const AddressPattern& p, const NetAddress& a);

// A time as the mailer writes one: a number of seconds, or with the suffix
// s, m, h or d. False for anything else.
bool parseDuration(std::string_view text, int64_t& seconds);

}  // namespace vorlan
