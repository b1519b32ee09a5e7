// The command line of vlpost: where the message goes (an area, a board or a
// netmail address), its header fields and where its text comes from.
#pragma once

#include <string>
#include <vector>

#include "formats/net_address.h"

namespace vorlan {

enum class PostAction {
  kPost,
  kHelp,
  kVersion,
  kUsageError,
};

struct PostOptions {
  PostAction action = PostAction::kPost;
  std::string error;  // what was wrong, for kUsageError

  std::string controlFile = "VORLAN.CTL";
  // Exactly one of the three destinations.
  std::string areaTag;  // upper case
  int board = 0;        // 1..200 when given
  bool netmail = false;
  NetAddress netmailTo;

  std::string fromName = "Sysop";
  std::string toName = "All";
  std::string subject;
  std::string textFile;  // empty or "-": standard input
  bool isPrivate = false;
  bool crash = false, hold = false, killSent = false;  // netmail only
  bool originGiven = false;
  std::string origin;
  std::string charset;  // the ^ACHRS value, none when empty
};

PostOptions parsePostOptions(const std::vector<std::string>& args);

// The --help text, lines ended by LF.
std::string postUsage();

constexpr int kPostUsageExitCode = 2;

}  // namespace vorlan
