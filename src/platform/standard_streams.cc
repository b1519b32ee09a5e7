/*
 * Reads standard input straight from its descriptor into a string, and writes error lines through
 * stdio with explicit flushes.
 */
#include "platform/standard_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos_error.h"

namespace vorlan::platform {

int readStandardInput(std::string* out, size_t limit) {
  out->clear();
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return dosErrorFromErrno(errno);
    }
    out->append(chunk, static_cast<size_t>(n));
    // Checked after each chunk, so input without end cannot grow the string by more than one chunk
    // past the limit.
    if (out->size() > limit) {
      out->resize(limit + 1);
      return kNotEnoughMemory;
    }
  }
}

void errorLine(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace vorlan::platform
