// The command line of vlshow.
#pragma once

#include <string>
#include <vector>

namespace vorlan::show {

enum class ShowCommand { kNone, kPacket, kMessage, kBase, kDupes, kHelp, kVersion };

struct ShowOptions {
  ShowCommand command = ShowCommand::kNone;
  std::vector<std::string> files;
  bool json = false;
  bool withText = false;  // base: the texts too
  int board = 0;          // base: only this board (1..200); 0 = all
  std::string error;      // why the command line was refused; empty when fine
};

ShowOptions parseShowOptions(const std::vector<std::string>& args);

// The usage text, one line per element.
const std::vector<std::string>& showUsageLines();

}  // namespace vorlan::show
