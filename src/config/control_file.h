// Reading VORLAN.CTL (or the -C file) and the areas file into the settings and tables.
#pragma once

#include <cstdint>
#include <string>

#include "config/net_address.h"
#include "config/settings.h"

namespace vorlan {

void readConfiguration();

void removeLeadingBlanks(std::string& line);
// Takes the next blank-separated word off the front of line, with the one
// blank that ends it.
std::string nextWord(std::string& line);
// The next word as a number (blanks, sign, decimal or "$" hex); 0 when it is none.
int32_t readNumber(std::string& line);

// The default of every address in the control and areas files: 1:0/0.0, no domain.
NetAddress parseDefault();

// Carries out one control-file line as read (before upper-casing). False for a
// line whose keyword is unknown; *illegalText is then the fatal error's text.
bool applyControlLine(std::string line, std::string* illegalText);

// The floor below which MSGBUFSIZE is raised: the export scan reads text only
// up to MSGBUFSIZE - 512 and still needs 257 bytes free after that, and a
// tossed message needs room for its four header strings.
constexpr uint16_t kMinMessageBufferSize = 1024;
constexpr int32_t kMaxMessageBufferSize = kLargestMessageBuffer;

}  // namespace vorlan
