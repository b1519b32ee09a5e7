// Posting netmail: a stored message (*.MSG) in MAILPATH for the mailer.
#pragma once

#include <string>

#include "post/post_options.h"

namespace vorlan {

uint16_t netmailAttribute(const PostOptions& o);

// Writes the message under the next free number of MAILPATH; the
// configuration has been read. Returns the exit code: 0, or 1 after a line
// on standard error.
int postNetmail(const PostOptions& o, const std::string& body);

}  // namespace vorlan
