// Standard input read whole, and lines for standard error: for the tools
// that take a text from a pipe and must keep their complaints apart from
// their output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlan::platform {

// Reads standard input to its end into *out. 0, or the DOS error of the
// read; 8 (not enough memory) when it runs past `limit` bytes, with the
// first `limit` + 1 bytes in *out.
int readStandardInput(std::string* out, size_t limit);

// One line on standard error, ended by LF; standard output is flushed first
// so that the two keep their order where they share a file.
void errorLine(std::string_view text);

}  // namespace vorlan::platform
