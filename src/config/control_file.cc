/*
 * Reads the control file and then the areas file into the global settings and tables. A line is
 * normalized, its first word is looked up in kKeywords, and the action found there consumes the
 * rest word by word through nextWord. Bad values mostly give a console warning and leave the
 * setting as it was; unknown keywords and file errors go through readConfiguration, which stops
 * the program or tells an observer. Defaults that depend on other settings are filled in after the
 * control file has been read.
 */
#include "config/control_file.h"

#include <string_view>

#include "common/log.h"
#include "config/address_parser.h"
#include "config/areas_file.h"
#include "config/flow_keywords.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text_file.h"
#include "formats/message_attributes.h"
#include "formats/text_fields.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/process.h"

namespace vorlan {
namespace {

using platform::consoleLineEnd;
using platform::consoleWrite;

void warn(const std::string& text) {
  consoleWrite(text);
  consoleLineEnd();
}

// Goes through an unsigned type so that negative numbers wrap in a defined way: -1 becomes 65535.
uint16_t low16(int32_t n) { return static_cast<uint16_t>(static_cast<uint32_t>(n) & 0xFFFF); }

NetAddress readAddress(std::string& line) { return parseAddress(nextWord(line), parseDefault()); }

// Cuts and lower-cases in the same way as parseAddress, so that domainLine can compare the two
// names directly.
std::string readDomain(std::string& line) {
  std::string name = nextWord(line).substr(0, kDomainLength);
  lowerCase(name);
  return name;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Flags are added to what the node already has, so several ATTR lines for one node add up and none
// can clear a flag. Unknown words are passed over without a warning.
void attrLine(std::string& line) {
  NodeRecord* node = getNode(readAddress(line));
  for (std::string word = nextWord(line); !word.empty(); word = nextWord(line)) {
    if (word == "HOLD") {
      node->attachAttribute |= kMsgHold;
    } else if (word == "CRASH") {
      node->attachAttribute |= 0x0002;
    } else if (word == "DIRECT") {
      node->flags |= kNodeDirect;
    } else if (word == "FSC-0045") {
      node->flags |= kNodeFsc0045;
    } else if (startsWith(word, "PW=")) {
      // Takes at most eight characters after "PW="; a bare "PW=" sets an empty password.
      node->password = word.substr(3, 8);
    } else if (startsWith(word, "PC=")) {
      bool valid = false;
      int32_t code = parseNumber(std::string_view(word).substr(3), &valid);
      // The flag records that a code was given, which keeps a code of 0 apart from no code. Text
      // that is no number changes neither field.
      if (valid) {
        node->productCode = static_cast<uint8_t>(code & 0xFF);
        node->flags |= kProductCodeSet;
      }
    }
  }
}

void domainLine(std::string& line) {
  std::string name = readDomain(line);
  NetAddress a = parseDefault();
  a.domain = name;
  a = parseAddress(nextWord(line), a);
  // The name served as the default domain, so a difference means that the address named another
  // one or that parseAddress found the zone not registered under this name. The line still takes
  // effect, with its own name put back.
  if (a.domain != name) warn("Primary AKA has incorrect domain in \"domain " + name + "\" line");
  a.domain = name;
  SetPrimary(a);
}

void zoneLine(std::string& line) {
  // Read in a statement of its own: both reads consume the line, and C++ does not fix the order in
  // which arguments are evaluated.
  uint16_t zone = low16(readNumber(line));
  addZone(zone, readDomain(line));
}

void packLine(std::string& line) {
  NodeRecord* node = getNode(readAddress(line));
  // The command is the whole remainder, inner blanks included, so "PACK 1:2/4 ARJ A -E" stores
  // "ARJ A -E".
  removeLeadingBlanks(line);
  node->packCommand = sharePackCommand(line);
}

void msgBufSizeLine(std::string& line) {
  int32_t n = readNumber(line);
  // Tested on the 32-bit value, before the cast below could wrap a large number into the valid
  // range. Values outside the range leave the setting alone.
  if (n < 0 || n > kMaxMessageBufferSize) {
    warn("*** MSGBUFSIZE " + std::to_string(n) + " is invalid--max is 65000 ***");
    return;
  }
  // A buffer too small for one message's header strings would leave the
  // readers nothing to work with, so small values are raised rather than kept.
  if (n < kMinMessageBufferSize) {
    warn("*** MSGBUFSIZE " + std::to_string(n) + " is too small--raised to " +
         std::to_string(kMinMessageBufferSize) + " ***");
    n = kMinMessageBufferSize;
  }
  settings.MSGBUFSIZE = static_cast<uint16_t>(n);
}

void prodCodeLine(std::string& line) {
  // A negative number wraps to the top of the range, -1 to 65535, and so is refused by the single
  // test below.
  uint16_t n = low16(readNumber(line));
  if (n > 255) {
    warn("*** PRODCUDE " + std::to_string(n) + " is invalid--must be from 0 to 255 ***");
    return;
  }
  settings.PRODCODE = static_cast<uint8_t>(n);
}

void maxFcbsLine(std::string& line) {
  int32_t n = readNumber(line);
  if (n < 1 || n > kMaxFcbsLimit) {
    warn("*** MAXFCBS must be between 1 and " + std::to_string(kMaxFcbsLimit) + " ***");
    return;
  }
  settings.MAXFCBS = n;
}

// A count of seconds, kilobytes or files: 0 and up, 0 meaning no bound.
bool readBound(std::string& line, const char* keyword, int32_t& n) {
  bool valid = false;
  n = parseNumber(nextWord(line), &valid);
  // Needs the valid flag because 0 has a meaning of its own here, and a mistyped word must not
  // switch a bound off. n is written even on failure, so callers have to look at the result first.
  if (!valid || n < 0) {
    warn(std::string("*** ") + keyword + " must be a number from 0 up ***");
    return false;
  }
  return true;
}

void programTimeoutLine(std::string& line) {
  int32_t n = 0;
  if (readBound(line, "PROGRAMTIMEOUT", n)) settings.PROGRAMTIMEOUT = static_cast<unsigned>(n);
}

void maxUnpackSizeLine(std::string& line) {
  int32_t n = 0;
  // Widened before multiplying: 2097152 kilobytes are 2147483648 bytes, one more than 32 signed
  // bits hold.
  if (readBound(line, "MAXUNPACKSIZE", n)) settings.MAXUNPACKSIZE = int64_t{n} * 1024;
}

void maxUnpackFilesLine(std::string& line) {
  int32_t n = 0;
  if (readBound(line, "MAXUNPACKFILES", n)) settings.MAXUNPACKFILES = static_cast<uint32_t>(n);
}

void maxUnpackRatioLine(std::string& line) {
  int32_t n = 0;
  if (readBound(line, "MAXUNPACKRATIO", n)) settings.MAXUNPACKRATIO = static_cast<uint32_t>(n);
}

void logLevelLine(std::string& line) {
  int32_t n = readNumber(line);
  if (n < kMinLogLevel || n > kMaxLogLevel) {
    warn("*** LOGLEVEL must be between " + std::to_string(kMinLogLevel) + " and " +
         std::to_string(kMaxLogLevel) + " ***");
    return;
  }
  // Stored in the log's own state, not in settings, so the level applies from this line on.
  logState.level = n;
}

void lockWaitLine(std::string& line) {
  bool valid = false;
  int32_t n = parseNumber(nextWord(line), &valid);
  // 0 is a valid wait, so text that is no number has to be told apart by the flag.
  if (!valid || n < 0 || n > kMaxLockWait) {
    warn("*** LOCKWAIT must be between 0 and " + std::to_string(kMaxLockWait) + " seconds ***");
    return;
  }
  settings.LOCKWAIT = n;
}

// The action receives the line with the keyword already removed and may consume it further.
// Lambdas in the table must not capture, or they would not convert to this plain function pointer.
struct Keyword {
  const char* name;
  void (*action)(std::string& line);
};

// Tried in this order; the first exact match wins.
const Keyword kKeywords[] = {
    {"ATTR", attrLine},
    {"DOMAIN", domainLine},
    {"ZONE", zoneLine},
    {"AKA", [](std::string& l) { addAka(readAddress(l)); }},
    {"PACK", packLine},
    {"DUPPATH", [](std::string& l) { settings.DUPPATH = nextWord(l); }},
    {"MAILPATH", [](std::string& l) { settings.MAILPATH = nextWord(l); }},
    {"FILESPATH", [](std::string& l) { settings.FILESPATH = nextWord(l); }},
    {"ARCHIVEPATH", [](std::string& l) { settings.ARCHIVEPATH = nextWord(l); }},
    {"QUICKBBSPATH", [](std::string& l) { settings.QUICKBBSPATH = nextWord(l).substr(0, 79); }},
    {"TEMPPATH", [](std::string& l) { settings.TEMPPATH = nextWord(l); }},
    {"HOLDPATH", [](std::string& l) { settings.HOLDPATH = nextWord(l); }},
    {"DEFAULTARC", [](std::string& l) { settings.DEFAULTARC = nextWord(l); }},
    {"UNARCCOMMAND", [](std::string& l) { settings.UNARCCOMMAND = nextWord(l); }},
    {"AREAS", [](std::string& l) { settings.areasFileName = nextWord(l); }},
    {"AREA", [](std::string& l) { parseAreaLine(l); }},
    {"POINTNET", [](std::string& l) { settings.POINTNET = low16(readNumber(l)); }},
    {"MSGBUFSIZE", msgBufSizeLine},
    {"PRODCODE", prodCodeLine},
    {"TOSSPATH", [](std::string&) { settings.TOSSPATH = true; }},
    {"TOSSSEEN", [](std::string&) { settings.TOSSSEEN = true; }},
    {"TINYSEEN", [](std::string&) { settings.TINYSEEN = true; }},
    {"SKIPSEEN", [](std::string&) { settings.SKIPSEEN = true; }},
    {"CRASH", [](std::string& l) { getNode(readAddress(l))->attachAttribute |= 0x0002; }},
    {"HOLD", [](std::string& l) { getNode(readAddress(l))->attachAttribute |= kMsgHold; }},
    {"STRICT", [](std::string&) { settings.STRICT = true; }},
    {"SECURE", [](std::string&) { settings.SECURE = true; }},
    {"FSC-0045", [](std::string&) { settings.FSC0045 = true; }},
    {"RETEAR", [](std::string&) { settings.RETEAR = true; }},
    {"STRIPTEAR", [](std::string&) { settings.STRIPTEAR = true; }},
    {"MAXFCBS", maxFcbsLine},
    {"MULTI", [](std::string&) { settings.MULTI = true; }},
    {"PIDKLUDGE", [](std::string&) { settings.PIDKLUDGE = true; }},
    {"PROGRAMTIMEOUT", programTimeoutLine},
    {"MAXUNPACKSIZE", maxUnpackSizeLine},
    {"MAXUNPACKFILES", maxUnpackFilesLine},
    {"MAXUNPACKRATIO", maxUnpackRatioLine},
    {"LOGLEVEL", logLevelLine},
    {"LOCKWAIT", lockWaitLine},
    {"OUTBOUND", outboundLine},
    {"ROUTE", routeLine},
    {"BUSYAGE", busyAgeLine},
    {"DIRECT", directLine},
};

void readPointNetFromEnvironment() {
  bool valid = false;
  int32_t n = parseNumber(platform::getEnvironment("POINTNET"), &valid);
  if (valid) settings.POINTNET = low16(n);
}

// The loops over nextLine end the same way at the end of a file and on a failure; the error code
// tells them apart. This goes to ioStop whether or not there is an observer.
void stopOnReadError(const TextFile& file, const std::string& name) {
  if (file.error() != 0) platform::ioStop(file.error(), "reading " + name);
}

}  // namespace

// Looks for blanks alone and relies on normalizeConfigLine having turned TABs into blanks. A line
// of nothing but blanks becomes empty.
void removeLeadingBlanks(std::string& line) {
  size_t first = line.find_first_not_of(' ');
  line.erase(0, first == std::string::npos ? line.size() : first);
}

// Takes the word off the front of the line together with one blank after it: "  5 LOCAL" returns
// "5" and leaves "LOCAL". An empty result means that the line is used up, which is how the word
// loops end.
std::string nextWord(std::string& line) {
  removeLeadingBlanks(line);
  size_t end = line.find(' ');
  std::string word = line.substr(0, end);
  line.erase(0, end == std::string::npos ? line.size() : end + 1);
  return word;
}

int32_t readNumber(std::string& line) { return parseNumber(nextWord(line)); }

NetAddress parseDefault() {
  NetAddress a;
  a.zone = 1;
  return a;
}

// Takes a copy, because normalizing and reading words destroy the text. Comments and empty lines
// count as handled; false means that the keyword is unknown, and then unknownLine, if given,
// receives the normalized text.
bool applyControlLine(std::string line, std::string* unknownLine) {
  normalizeConfigLine(line);
  std::string keyword = nextWord(line);
  if (keyword.empty() || keyword[0] == ';' || keyword[0] == '-' || keyword[0] == '*') return true;
  for (const Keyword& k : kKeywords) {
    // Compares whole words, so "AREA" and "AREAS" cannot be mistaken for each other whatever their
    // order in the table.
    if (keyword == k.name) {
      k.action(line);
      return true;
    }
  }
  if (unknownLine != nullptr) *unknownLine = keyword + " " + line;
  return false;
}

std::string illegalLineText(const std::string& file, int number, const std::string& line) {
  return "Illegal line in " + file + ", line " + std::to_string(number) + ":  " + line;
}

std::string controlFileName() {
  return options.controlFileGiven ? options.controlFileOption : "VORLAN.CTL";
}

void readConfiguration() { readConfiguration(nullptr); }

bool readConfiguration(ConfigReadObserver* observer) {
  // Without an observer every problem is fatal, as it always was.
  const auto problem = [&](const std::string& file, int number, const std::string& text) {
    // fatalError must not return, since the next line uses the observer.
    if (observer == nullptr) fatalError(text);
    observer->problem(file, number, text);
  };
  const auto ioProblem = [&](int code, const std::string& file, const std::string& context) {
    // The result tells whether the operation failed, so callers can skip what depends on it when
    // an observer lets reading go on.
    if (code == 0) return false;
    if (observer == nullptr) checkIo(code, context);
    problem(file, 0,
            "Error " + std::to_string(code) + " " + context + ": " + platform::dosErrorMeaning(code));
    return true;
  };

  // Comes before the control file, so a POINTNET line there overrides the environment.
  readPointNetFromEnvironment();
  // Set before reading, so an AREAS line can replace it and a second read does not keep the name
  // from the first.
  settings.areasFileName = "AREAS.BBS";
  const std::string name = controlFileName();

  TextFile control;
  // Without the control file there is nothing to go on with, and this is the one place that
  // returns false. Other reported problems let the reading continue.
  if (ioProblem(control.open(name), name, "opening control file \"" + name + "\"")) return false;
  std::string line;
  std::string unknown;
  for (int number = 1; control.nextLine(line); ++number) {
    // Problems reported between lineRead and lineDone belong to this line, which is passed on as
    // read, before normalizing.
    if (observer != nullptr) observer->lineRead(name, number, line, false);
    if (!applyControlLine(line, &unknown)) problem(name, number, illegalLineText(name, number, unknown));
    // Fetched after each line, so that a problem is reported under the number of the line that
    // caused it.
    const std::string flowProblem = takeFlowKeywordProblem();
    if (!flowProblem.empty()) problem(name, number, flowProblem);
    if (observer != nullptr) observer->lineDone();
  }
  stopOnReadError(control, name);
  ioProblem(control.close(), name, "while closing " + name);
  // Can be judged only after the last line, as an address may be given anywhere in the file.
  if (tables.akas.empty()) problem(name, 0, "No AKA's specified in " + name + "!");

  const std::string areasName = settings.areasFileName;
  TextFile areas;
  // With an observer, a failed open is reported once; reading and closing the areas file are then
  // skipped, but the defaults and checks below still run.
  const bool areasOpen = !ioProblem(areas.open(areasName), areasName, "while opening " + areasName);
  for (int number = 1; areasOpen && areas.nextLine(line); ++number) {
    if (observer != nullptr) observer->lineRead(areasName, number, line, true);
    applyAreasFileLine(line);
    if (observer != nullptr) observer->lineDone();
  }
  if (areasOpen) stopOnReadError(areas, areasName);

  // Filled in this late because the keywords may come in either order: TEMPPATH takes the final
  // ARCHIVEPATH, and HOLDPATH the final DUPPATH.
  if (settings.TEMPPATH.empty()) settings.TEMPPATH = settings.ARCHIVEPATH;
  if (settings.HOLDPATH.empty()) settings.HOLDPATH = settings.DUPPATH;
  const std::string flowSettings = checkFlowSettings();
  if (!flowSettings.empty()) problem(name, 0, flowSettings);
  if (areasOpen) ioProblem(areas.close(), areasName, "while closing " + areasName);
  return true;
}

}  // namespace vorlan
