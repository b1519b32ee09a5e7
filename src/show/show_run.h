// vlshow as a whole: the command line, each file inspected, the report or the
// JSON document on standard output. Returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace vorlan::show {

int runShow(const std::vector<std::string>& args);

}  // namespace vorlan::show
