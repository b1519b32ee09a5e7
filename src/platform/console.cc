#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/exit.h"

namespace vorlan::platform {
namespace {

bool stdoutIsTerminal() {
  static const bool tty = ::isatty(STDOUT_FILENO) == 1;
  return tty;
}

// Redirected to a file or a pipe, the console takes one line per forwarded
// message: in pieces of 64 kB it costs a write per several hundred of them
// instead of one per fifty. Whatever another path wrote before goes first.
std::FILE* largeBufferedStdout() {
  static char buffer[64 * 1024];
  if (!stdoutIsTerminal()) {
    std::fflush(stdout);
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  }
  return stdout;
}

std::FILE*& consoleStream() {
  static std::FILE* stream = largeBufferedStdout();
  return stream;
}

std::string*& captureSink() {
  static std::string* sink = nullptr;
  return sink;
}

void writeOrStop(const char* data, size_t n) {
  if (n == 0) return;
  if (std::string* sink = captureSink()) {
    sink->append(data, n);
    return;
  }
  std::FILE* out = consoleStream();
  if (std::fwrite(data, 1, n, out) != n) ioStop(101, "writing to the console");
  if (out == stdout && stdoutIsTerminal()) std::fflush(stdout);
}

}  // namespace

void consoleWrite(std::string_view text) { writeOrStop(text.data(), text.size()); }

void consoleWriteNumber(long long n) { consoleWrite(std::to_string(n)); }

void consoleLineEnd() { writeOrStop("\r\n", 2); }

void consoleErrorLine(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void consoleBell() { writeOrStop("\a", 1); }

void consoleFlush() { std::fflush(consoleStream()); }

void consoleCaptureInto(std::string* sink) { captureSink() = sink; }

void consoleUseErrorStream() {
  std::fflush(stdout);
  consoleStream() = stderr;
}

void consoleClearScreen() {
  if (stdoutIsTerminal()) writeOrStop("\x1b[H\x1b[2J", 7);
}

void delayMilliseconds(int ms) {
  const char* fast = std::getenv("VORLAN_NO_DELAY");
  if (fast != nullptr && *fast != '\0' && *fast != '0') return;
  consoleFlush();
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // A signal cuts the sleep short; the rest is slept. Any other failure
  // (a bad interval) would fail every time, so it ends the wait.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace vorlan::platform
