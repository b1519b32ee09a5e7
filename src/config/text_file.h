// The control file and the areas file as text: lines of at most 255
// characters, ended by CR (an LF right after it is part of the same line end)
// or by a lone LF as editors on Linux write them; a Ctrl-Z ends the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace vorlan {

constexpr size_t kTextLineLength = 255;

class TextFile {
 public:
  // DOS error of the open; 0 when the file is ready.
  int open(std::string_view dosName);
  // Reads lines from memory instead of a file (tests, fuzzing).
  void openMemory(std::string data);

  // Takes the next line, without its line end and cut to 255 characters (the
  // rest of a longer line is skipped). False once the file or a Ctrl-Z ends;
  // a final line without line end is still delivered. A failed read also ends
  // the lines: error() tells it apart from the end of the file.
  bool nextLine(std::string& line);
  int error() const { return error_; }

  int close();

 private:
  // Next byte, or -1 at the end of the data or after a failed read.
  int nextByte();

  platform::File file_;
  bool fromFile_ = false;
  std::string buffer_;
  size_t position_ = 0;
  bool sourceDone_ = false;
  bool ended_ = false;
  bool afterCr_ = false;
  int error_ = 0;
};

// Prepares a configuration line for parsing: ASCII letters to upper case and
// every TAB to a blank.
void normalizeConfigLine(std::string& line);

}  // namespace vorlan
