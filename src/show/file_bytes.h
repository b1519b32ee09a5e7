// Whole files for the inspector, opened through the DOS name layer (so
// "msghdr.bbs" answers to MSGHDR.BBS), and their failures in words.
#pragma once

#include <string>
#include <string_view>

#include "show/findings.h"

namespace vorlan::show {

// "file not found (DOS error 2)".
std::string dosErrorText(int dosError);

// Reads the whole file; on failure records it in findings as unreadable.
bool readFileBytes(std::string_view name, std::string& bytes, Findings& findings);

}  // namespace vorlan::show
