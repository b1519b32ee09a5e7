// What an inspection found wrong. The inspector reports damage instead of
// stopping on it; the exit code says how bad the worst file was.
#pragma once

#include <string>
#include <vector>

#include "show/json_writer.h"

namespace vorlan::show {

// Exit codes of vlshow.
constexpr int kExitSound = 0;       // everything shown, nothing wrong
constexpr int kExitDamaged = 1;     // shown, with faults reported
constexpr int kExitUnreadable = 2;  // a file could not be read at all, or bad usage

struct Findings {
  std::vector<std::string> problems;  // faults: what a reader would trip over
  std::vector<std::string> notes;     // oddities that are no fault
  bool unreadable = false;

  void problem(std::string text) { problems.push_back(std::move(text)); }
  void note(std::string text) { notes.push_back(std::move(text)); }
  // The file cannot be shown: nothing after this is looked at.
  void fail(std::string text) {
    unreadable = true;
    problem(std::move(text));
  }
  int exitCode() const;

  // "problems" and "notes" arrays of the current JSON object.
  void writeJson(JsonWriter& json) const;
};

// Lines of a text report; they end with CR LF on the console.
struct TextReport {
  std::vector<std::string> lines;
  void line(std::string text) { lines.push_back(std::move(text)); }
  // "Problem: ..." and "Note: ..." lines, or nothing when all is well.
  void findings(const Findings& f, const std::string& indent = "");
};

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vorlan::show
