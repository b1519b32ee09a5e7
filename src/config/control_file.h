// Reading VORLAN.CTL (or the -C file) and the areas file into the settings and tables.
#pragma once

#include <cstdint>
#include <string>

#include "config/settings.h"
#include "formats/net_address.h"

namespace vorlan {

void readConfiguration();

// Listens while the configuration is read (the check mode). With one, every
// problem that would end the program is handed to it instead and the reading
// goes on where it can.
class ConfigReadObserver {
 public:
  virtual ~ConfigReadObserver() = default;
  // Before line `number` (from 1) of `file` is applied.
  virtual void lineRead(const std::string& file, int number, const std::string& line,
                        bool areasFile) = 0;
  // After it was applied.
  virtual void lineDone() = 0;
  // A fatal problem; `number` is 0 when it has no line.
  virtual void problem(const std::string& file, int number, const std::string& text) = 0;
};
// False when the control file could not be opened, so nothing was read.
bool readConfiguration(ConfigReadObserver* observer);

// The fatal text of an unknown keyword: the file actually read, the line
// number and the line.
std::string illegalLineText(const std::string& file, int number, const std::string& line);

// The control file's name: the -C file, else VORLAN.CTL.
std::string controlFileName();

void removeLeadingBlanks(std::string& line);
// Takes the next blank-separated word off the front of line, with the one
// blank that ends it.
std::string nextWord(std::string& line);
// The next word as a number (blanks, sign, decimal or "$" hex); 0 when it is none.
int32_t readNumber(std::string& line);

// The default of every address in the control and areas files: 1:0/0.0, no domain.
NetAddress parseDefault();

// Carries out one control-file line as read (before upper-casing). False for a
// line whose keyword is unknown; *unknownLine is then that line, upper-cased,
// as the fatal error shows it.
bool applyControlLine(std::string line, std::string* unknownLine);

// The floor below which MSGBUFSIZE is raised: the export scan reads text only
// up to MSGBUFSIZE - 512 and still needs 257 bytes free after that, and a
// tossed message needs room for its four header strings.
constexpr uint16_t kMinMessageBufferSize = 1024;
constexpr int32_t kMaxMessageBufferSize = kLargestMessageBuffer;

}  // namespace vorlan
