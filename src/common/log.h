// VORLAN.LOG: problems that need the operator, echoed on the console with an
// alarm; and the fatal configuration errors that end the run with exit code 1.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// "05 Jun 93  14:30:22": the FTS-0001 message date of now.
std::string messageDateText();

void logLine(std::string_view text);
void alarm();
// "*** FATAL ERROR:  {text} ***", as fatalError logs it.
std::string fatalErrorLine(std::string_view text);
[[noreturn]] void fatalError(std::string_view text);
// Fatal "Error {code} {context}" unless code is 0.
void checkIo(int code, std::string_view context);

constexpr const char* kLogFileName = "VORLAN.LOG";

}  // namespace vorlan
