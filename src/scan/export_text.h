// The lines the export scan adds to a local message held in MessageBuffer:
// the PID kludge, a missing tear and origin line, and the replaced tear line
// of RETEAR and STRIPTEAR. Every change moves the tail of the text in place;
// the message is never copied.
//
// The text is expected as the export scan leaves it: the four header strings,
// the AREA: line, the text from bodyOffset on, and one final NUL that
// textLength counts.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/net_address.h"

namespace vorlan {

// Bytes of MessageBuffer the scan may fill: MSGBUFSIZE, never more than was
// allocated.
uint32_t exportCapacity();

// Moves the bytes from `at` to the final NUL up by text.size() and copies text
// to `at`. False, with nothing changed, when the buffer has no room.
bool insertText(std::string_view text, uint16_t at);

// PIDKLUDGE: names this program in an existing ^APID: line, or adds one as the
// first line of the text.
bool addPidKludge();

// With originOffset 0: appends the origin line for `aka` at the end of the
// text, preceded by a "--- " tear line when tearOffset is 0; a text whose last
// line lacks its CR gets one first, so the new lines stand on lines of their
// own. Sets tearOffset (when added) and originOffset.
bool addOriginLine(const NetAddress& aka);

// RETEAR / STRIPTEAR: the tear line is replaced, or put in front of the origin
// line when there is none. Sets originOffset again.
bool replaceTearLine();

inline constexpr std::string_view kProgramId = "Vorlan " VORLAN_VERSION;

}  // namespace vorlan
