#include "driver/options.h"

#include "config/settings.h"
#include "platform/console.h"
#include "platform/exit.h"

namespace vorlan {
namespace {

using platform::consoleLineEnd;
using platform::consoleWrite;

void line(const char* text) {
  consoleWrite(text);
  consoleLineEnd();
}

}  // namespace

void showUsage() {
  line("Usage:  VORLAN [options] [pktname...]");
  line("");
  line("  -Cfn Use alternate control file instead of VORLAN.CTL");
  line("  -D   Debug mode");
  line("  -I   Toss inbound only");
  line("  -K   Disable duplicate message detection");
  line("  -Lfn Generate file of areas tossed for reply linking");
  line("  -O   Toss outbound only");
  line("  -P   Toss ^aPATH lines into message base");
  line("  -S   Toss SEEN-BY lines into message base as ^A kludge lines");
  line("  -U   Don't toss dupes into bad message directory");
  line("  -?   Help screen");
  platform::terminateProgram(0);
}

void showBanner() {
  // Eight lines of drawing with the name in the middle, a blank line, the
  // caption and another blank line.
  line("       .-----------------------------------.");
  line("      /   ~~~~   ~~~~   ~~~~   ~~~~   ~~~~  \\");
  line("     |  .---------------------------------.  |");
  line("     |  |             VOR-LAN             |  |");
  line("     |  |   echomail  <==>  message base  |  |");
  line("     |  '---------------------------------'  |");
  line("      \\   ~~~~   ~~~~   ~~~~   ~~~~   ~~~~  /");
  line("       '-----------------------------------'");
  line("");
  line("      Echomail tosser and scanner for Hudson message bases");
  line("");
}

void parseOptions(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "?") showUsage();
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    char letter = arg[1];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    std::string value = arg.substr(2);
    switch (letter) {
      case 'C':
        if (options.controlFileGiven) {
          line("Please specify the -C option only once!");
          showUsage();
        }
        if (value.empty()) showUsage();
        options.controlFileGiven = true;
        options.controlFileOption = value;
        break;
      case 'D': options.debugMode = true; break;
      case 'I': options.inboundOnly = true; break;
      case 'K': options.noDupeCheck = true; break;
      case 'O': options.outboundOnly = true; break;
      case 'P': settings.TOSSPATH = true; break;
      case 'S': settings.TOSSSEEN = true; break;
      case 'U': options.dupesToDupPath = false; break;
      case 'L':
        if (options.replyLinkGiven || value.empty()) showUsage();
        options.replyLinkGiven = true;
        options.replyLinkFile = value;
        break;
      case '?': showUsage();
      case '*': showBanner(); break;
      default:
        consoleLineEnd();
        consoleWrite("Invalid option:  " + arg);
        consoleLineEnd();
        showUsage();
    }
  }
}

}  // namespace vorlan
