// The export scan: new local echomail out of the message base. Messages the
// BBS marked local and waiting are loaded, completed with the PID, tear and
// origin lines as configured, checked against the duplicate database,
// forwarded to every node of their area and marked sent.
#pragma once

#include <cstdint>
#include <set>

#include "config/tables.h"

namespace vorlan {

// ECHOMAIL.BBS (when it exists) lists the header records to look at and is
// deleted afterwards; otherwise every header record is looked at.
void scanOutbound();

// Looks at one header record; verbose (the ECHOMAIL.BBS mode) reports why a
// message is skipped.
void exportRecord(uint16_t record, bool verbose);

// Records exported in this scan whose sent mark waits until their packets
// are on disk: listed again, they count as sent already.
struct ExportScanState {
  std::set<uint16_t> markWaiting;
};
extern ExportScanState exportScanState;

// The first area whose board is the given one, or nullptr.
AreaRecord* findAreaByBoard(uint16_t board);

}  // namespace vorlan
