// The command line: options, usage text, banner.
#pragma once

#include <string>
#include <vector>

namespace vorlan {

void parseOptions(const std::vector<std::string>& args);
// --help and --version, looked for before the title line so that what they
// print is theirs alone; each ends the program with exit code 0.
void handleInformationOptions(const std::vector<std::string>& args);
// The usage text asked for (-?, --help): standard output, exit code 0.
[[noreturn]] void showUsage();
// A command line that cannot be run: the usage text on standard error after
// what was wrong, exit code kUsageExitCode.
[[noreturn]] void usageError();
void showBanner();

constexpr int kUsageExitCode = 1;

}  // namespace vorlan
