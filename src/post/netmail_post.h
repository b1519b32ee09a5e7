// Posting netmail: a stored message (*.MSG) in MAILPATH for the mailer.
#pragma once

#include <string>

#include "post/post_options.h"

namespace vorlan {

// FTS-0001 attribute bits of a posted netmail message.
constexpr uint16_t kNetmailPrivate = 0x0001;
constexpr uint16_t kNetmailCrash = 0x0002;
constexpr uint16_t kNetmailKillSent = 0x0080;
constexpr uint16_t kNetmailLocal = 0x0100;
constexpr uint16_t kNetmailHold = 0x0200;

uint16_t netmailAttribute(const PostOptions& o);

// Writes the message under the next free number of MAILPATH; the
// configuration has been read. Returns the exit code: 0, or 1 after a line
// on standard error.
int postNetmail(const PostOptions& o, const std::string& body);

}  // namespace vorlan
