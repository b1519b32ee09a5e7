// The command line: options, usage text, banner.
#pragma once

#include <string>
#include <vector>

namespace vorlan {

void parseOptions(const std::vector<std::string>& args);
[[noreturn]] void showUsage();
void showBanner();

}  // namespace vorlan
