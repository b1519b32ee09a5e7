// An outside view of a Hudson message base, read from the raw files without
// the message base module, for tests that must prove a base sound after a
// fault, a kill or several writers at once.
#pragma once

#include <string>
#include <vector>

namespace vorlan::test {

struct CheckedMessage {
  int number = 0;
  int board = 0;
  bool deleted = false;
  std::string to, from, subject;
  std::string text;  // the used bytes of its blocks, as far as they exist
};

struct BaseCheck {
  std::vector<std::string> problems;  // empty when the base is consistent
  std::vector<CheckedMessage> messages;  // in header order
  bool consistent() const { return problems.empty(); }
  std::string report() const;  // the problems, one a line
};

// Reads the five files in `dir` (upper-case names, else lower-case ones) and
// checks: whole records only; MSGHDR, MSGIDX and MSGTOIDX parallel and in
// agreement; message numbers unique and within 1..highMessage; boards 1..200;
// every text range inside MSGTXT.BBS and no two overlapping; totalMessages and
// every board count equal to the live (not deleted) headers.
BaseCheck checkBase(const std::string& dir);

}  // namespace vorlan::test
