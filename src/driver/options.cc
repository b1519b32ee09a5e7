/*
 * Turns the words of the command line into the shared options and settings, and prints the usage
 * text, the version and the banner. handleInformationOptions has to run before parseOptions, which
 * does not know --help or --version and would reject them as invalid options. Wrong input ends the
 * program through usageError, which switches to standard error before it writes the usage text.
 */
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

void writeUsage() {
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
  line("  --check    Check VORLAN.CTL and AREAS.BBS only, change nothing");
  line("  --help     Help screen");
  line("  --version  Program version");
}

// From the first error line on, everything goes to standard error.
void errorLine(const std::string& text) {
  platform::consoleUseErrorStream();
  line(text.c_str());
}

}  // namespace

void showUsage() {
  writeUsage();
  platform::terminateProgram(0);
}

void usageError() {
  platform::consoleUseErrorStream();
  writeUsage();
  platform::terminateProgram(kUsageExitCode);
}

void handleInformationOptions(const std::vector<std::string>& args) {
  // Whichever of the two words comes first decides, wherever it stands among the arguments.
  for (const std::string& arg : args) {
    if (arg == "--help") showUsage();
    if (arg == "--version") {
      consoleWrite(std::string("VORLAN ") + kVersion);
      consoleLineEnd();
      platform::terminateProgram(0);
    }
  }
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
    // Words without a leading - or / are packet names for runVorlan and are passed over here, as
    // is a lone - or /.
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    // Compared as a whole ahead of the switch, where its second '-' would be taken for an unknown
    // option letter. The match is exact, so capitals do not count.
    if (arg == "--check") {
      options.checkOnly = true;
      continue;
    }
    char letter = arg[1];
    // Only the letter is folded, 'c' (99) to 'C' (67); a file name behind it keeps its case.
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    // The value has to follow the letter directly: -LTOSSED.TXT gives TOSSED.TXT, while in "-L
    // TOSSED.TXT" the value is empty and the usage text ends the program.
    std::string value = arg.substr(2);
    switch (letter) {
      case 'C':
        if (options.controlFileGiven) {
          errorLine("Please specify the -C option only once!");
          usageError();
        }
        if (value.empty()) usageError();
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
        if (options.replyLinkGiven || value.empty()) usageError();
        options.replyLinkGiven = true;
        options.replyLinkFile = value;
        break;
      // showUsage does not return, so this case cannot run on into the banner.
      case '?': showUsage();
      case '*': showBanner(); break;
      default:
        // errorLine switches the stream as well, but the empty line before it must already go to
        // standard error.
        platform::consoleUseErrorStream();
        consoleLineEnd();
        errorLine("Invalid option:  " + arg);
        usageError();
    }
  }
}

}  // namespace vorlan
