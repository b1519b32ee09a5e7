// The file-attach netmail message that hands a bundle (or a loose packet) to
// the mailer: "ArcMail" to "Sysop", the path as subject, FLAGS TFS and the
// addressing kludges.
#pragma once

#include <cstdint>
#include <string>

#include "config/tables.h"

namespace vorlan {

// The message text after the header: FLAGS, DOMAIN, INTL, FMPT and TOPT
// lines, each ended by CR, and the closing NUL.
std::string attachMessageText(const NetAddress& destination, const NetAddress& own);

// Writes the attach for `node` naming `subject` (already upper-cased, at most
// kSubjectLength characters) into MAILPATH under the next free number.
// The file is created exclusively: a message another program stored since
// the numbers were counted is never replaced. Returns the number used, or 0
// (with a log line) when every number up to 32767 is taken.
// `madeForIt` names a bundle made new for this attach: when the attach
// cannot be written, the bundle and what was written of the attach go
// before the run stops, so that no filled bundle stays without an attach
// (the next run would take it for one the mailer has sent and empty it); the
// packet is still in TEMPPATH for the next run.
uint16_t writeAttachMessage(const NodeRecord& node, const std::string& subject,
                            const std::string& madeForIt = "");

}  // namespace vorlan
