// VLPOST: one local message written into the message base or the netmail
// directory, as the command line says.
#pragma once

#include <string>
#include <vector>

namespace vorlan {

// Returns the exit code: 0 posted (and for --help, --version), 1 the message
// could not be posted, 2 the command line was wrong. A fatal error of the
// configuration or a failed file operation ends the program itself.
int runPost(const std::vector<std::string>& args);

}  // namespace vorlan
