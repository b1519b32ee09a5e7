// Loading a local message from the Hudson base into CurrentMessage, in the
// form a tossed message has: date, to, from, subject, an AREA: line for its
// area, the text, a final NUL.
#pragma once

#include "config/tables.h"
#include "msgbase/hudson_records.h"

namespace vorlan {

enum class LoadResult {
  kLoaded,
  kTooLarge,     // the text does not fit MessageBuffer with room for the added lines
  kTextMissing,  // the header's blocks run past the end of MSGTXT.BBS
};

// A text ends at its first NUL: editors end the last text record with one,
// and a receiver would end the message there, losing what follows.
// *textBytes, when given, receives the size of a text too large (0 when its
// blocks are missing).
LoadResult loadLocalMessage(const MessageHeader& header, const AreaRecord& area,
                            uint32_t* textBytes = nullptr);

// What loadLocalMessage keeps free behind the text for the PID, tear and
// origin lines; a smaller MSGBUFSIZE leaves no message room at all.
constexpr uint32_t kExportReserve = 512;

}  // namespace vorlan
