// Posting into the message base: the message on its board and, for an echo
// area, its header record added to ECHOMAIL.BBS, all under the MULTI lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "post/post_options.h"

namespace vorlan {

// Adds `record` to the sorted words of ECHOMAIL.BBS in QUICKBBSPATH (made
// when missing, in the case of the base's own file names). A file whose
// words all lie below it is appended to; any other is written anew, sorted,
// each record once.
void listForExport(uint16_t record);

// The largest text an echo area's message may have for the export scan to
// read it whole with the configured MSGBUFSIZE.
uint32_t exportableTextLimit(const PostOptions& o, std::string_view areaTag);

// Posts `body` (message text, CR line ends) as the options say; the
// configuration has been read. Returns the exit code: 0, or 1 after a line
// on standard error.
int postToBase(const PostOptions& o, const std::string& body);

}  // namespace vorlan
