/*
 * Turns the collected findings into an exit code, JSON arrays or report lines, and builds strings
 * printf-style.
 */
#include "show/findings.h"

#include <cstdarg>
#include <cstdio>

namespace vorlan::show {

// fail() also records a problem, so unreadable is tested first; otherwise such a file would give 1
// instead of 2. Notes do not count.
int Findings::exitCode() const {
  if (unreadable) return kExitUnreadable;
  return problems.empty() ? kExitSound : kExitDamaged;
}

void Findings::writeJson(JsonWriter& json) const {
  json.field("readable", !unreadable);
  json.stringArray("problems", problems);
  json.stringArray("notes", notes);
}

void TextReport::findings(const Findings& f, const std::string& indent) {
  for (const auto& p : f.problems) line(indent + "Problem: " + p);
  for (const auto& n : f.notes) line(indent + "Note: " + n);
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The measuring call uses up args, so the second pass needs its own copy.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

}  // namespace vorlan::show
