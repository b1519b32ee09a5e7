/*
 * Turns the argument list into a PostOptions in one pass from left to right, then checks the rules
 * that need the whole line. parsePostOptions splits each argument into option and value, looks the
 * option up in kSpecs and hands both to apply, which sets the fields and counts destinations.
 * Faults go through fail, and parsing goes on after one, so the caller must look at action before
 * it uses the other fields. Nothing here prints or exits.
 */
#include "post/post_options.h"

#include <cstdint>
#include <string_view>

#include "formats/text_fields.h"

namespace vorlan {
namespace {

// takesValue decides two things: whether the next argument is consumed, and whether a joined value
// such as --private=yes is refused.
struct OptionSpec {
  char shortName;  // 0: long form only
  const char* longName;
  bool takesValue;
};

// apply compares by longName, so a new row needs a branch there too; without one the option would
// be accepted and do nothing.
constexpr OptionSpec kSpecs[] = {
    {'C', "config", true},   {'a', "area", true},     {'b', "board", true},
    {'n', "netmail", true},  {'f', "from", true},     {'t', "to", true},
    {'s', "subject", true},  {'i', "file", true},     {'p', "private", false},
    {'o', "origin", true},   {0, "chrs", true},       {0, "crash", false},
    {0, "hold", false},      {0, "kill-sent", false}, {'h', "help", false},
    {'V', "version", false},
};

const OptionSpec* specByShort(char c) {
  for (const OptionSpec& s : kSpecs) {
    if (s.shortName == c) return &s;
  }
  return nullptr;
}

const OptionSpec* specByLong(std::string_view name) {
  for (const OptionSpec& s : kSpecs) {
    if (name == s.longName) return &s;
  }
  return nullptr;
}

// Five digits are enough for 65535, and the cap keeps the sum in readPart at 99999 or less, far
// from overflow. An empty part is refused rather than read as 0.
bool allDigits(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A decimal part of an address, 0..65535, nothing else.
bool readPart(std::string_view s, uint16_t* out) {
  if (!allDigits(s)) return false;
  uint32_t n = 0;
  for (char c : s) n = n * 10 + static_cast<uint32_t>(c - '0');
  // 65536 to 99999 pass the digit check and are stopped here; *out is not touched on failure.
  if (n > 0xFFFF) return false;
  *out = static_cast<uint16_t>(n);
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// zone:net/node[.point][@domain], every part written out: a netmail
// address that does not read as meant would send the message elsewhere.
bool readNetmailAddress(std::string_view text, NetAddress* a) {
  // The domain is cut off first, so the searches below see only the numeric part.
  const size_t at = text.find('@');
  std::string_view domain;
  if (at != std::string_view::npos) {
    domain = text.substr(at + 1);
    text = text.substr(0, at);
    if (domain.empty() || domain.size() > kDomainLength) return false;
    for (char c : domain) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
      if (!ok) return false;
    }
  }
  const size_t colon = text.find(':');
  const size_t slash = text.find('/');
  // Both marks must be there with the colon first, or the lengths computed below would wrap
  // around.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return false;
  }
  // Searching from the slash leaves a dot in the zone or net inside its part, where the digit
  // check refuses it. 2:250/1.7 splits into 2, 250, 1 and 7.
  const size_t dot = text.find('.', slash);
  const std::string_view node =
      text.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1);
  // The parts are gathered in r and copied out at the end, so a refused address leaves *a as it
  // was.
  NetAddress r;
  if (!readPart(text.substr(0, colon), &r.zone) ||
      !readPart(text.substr(colon + 1, slash - colon - 1), &r.net) || !readPart(node, &r.node)) {
    return false;
  }
  if (dot != std::string_view::npos && !readPart(text.substr(dot + 1), &r.point)) return false;
  r.domain = std::string(domain);
  lowerCase(r.domain);
  *a = r;
  return true;
}

// This also replaces kHelp and kVersion: a bad option after --help still ends as a usage error.
void fail(PostOptions& o, std::string error) {
  if (o.action == PostAction::kUsageError) return;  // the first fault is the one told
  o.action = PostAction::kUsageError;
  o.error = std::move(error);
}

// destinations counts the options given, not the kinds, so -a A -a B makes 2 and is refused at the
// end of parsing.
void apply(PostOptions& o, const OptionSpec& entry, const std::string& value, int& destinations) {
  const std::string name = entry.longName;
  if (name == "config") {
    o.controlFile = value;
  } else if (name == "area") {
    ++destinations;
    o.areaTag = upper(value);
    if (o.areaTag.empty()) fail(o, "--area needs an area tag");
  } else if (name == "board") {
    ++destinations;
    uint16_t n = 0;
    if (!readPart(value, &n) || n < 1 || n > 200) {
      fail(o, "--board takes a board number from 1 to 200, not \"" + value + "\"");
    }
    o.board = n;
  } else if (name == "netmail") {
    ++destinations;
    o.netmail = true;
    if (!readNetmailAddress(value, &o.netmailTo)) {
      fail(o, "--netmail takes a full address zone:net/node[.point][@domain], not \"" + value + "\"");
    }
  } else if (name == "from") {
    o.fromName = value;
  } else if (name == "to") {
    o.toName = value;
  } else if (name == "subject") {
    o.subject = value;
  } else if (name == "file") {
    o.textFile = value;
  } else if (name == "private") {
    o.isPrivate = true;
  } else if (name == "origin") {
    // Kept apart from the text, so that even an empty --origin counts as given when it is combined
    // with --netmail.
    o.originGiven = true;
    o.origin = value;
  } else if (name == "chrs") {
    o.charset = value;
  } else if (name == "crash") {
    o.crash = true;
  } else if (name == "hold") {
    o.hold = true;
  } else if (name == "kill-sent") {
    o.killSent = true;
  } else if (name == "help") {
    // action changes only from kPost: the first of --help and --version wins, and an earlier fault
    // stays.
    if (o.action == PostAction::kPost) o.action = PostAction::kHelp;
  } else if (name == "version") {
    if (o.action == PostAction::kPost) o.action = PostAction::kVersion;
  }
}

}  // namespace

PostOptions parsePostOptions(const std::vector<std::string>& args) {
  PostOptions o;
  int destinations = 0;
  bool onlyFiles = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is shorter than two characters and lands among the files, where it stands for
    // standard input.
    if (onlyFiles || a.size() < 2 || a[0] != '-') {
      files.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyFiles = true;
      continue;
    }
    const OptionSpec* entry = nullptr;
    std::string value;
    bool valueGiven = false;
    if (a[1] == '-') {
      const size_t eq = a.find('=');
      // The name runs from index 2 to the first equal sign: in --from=John Doe that sign is at 6,
      // so 4 characters are taken. Further equal signs belong to the value.
      entry = specByLong(std::string_view(a).substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
        valueGiven = true;
      }
    } else {
      entry = specByShort(a[1]);
      // All that follows the letter is its value, so flags cannot be bundled: -pf is refused as -p
      // with a value.
      if (a.size() > 2) {
        value = a.substr(2);
        valueGiven = true;
      }
    }
    if (entry == nullptr || (valueGiven && !entry->takesValue)) {
      fail(o, "unknown option \"" + a + "\"");
      continue;
    }
    if (entry->takesValue && !valueGiven) {
      if (i + 1 >= args.size()) {
        fail(o, "option \"" + a + "\" needs a value");
        continue;
      }
      // The next argument is taken even when it begins with a dash: -s -p makes the subject "-p".
      value = args[++i];
    }
    apply(o, *entry, value, destinations);
  }
  // The checks below concern a message to be posted; without this return a plain --help would be
  // told that it lacks a destination.
  if (o.action != PostAction::kPost) return o;
  if (files.size() > 1) fail(o, "more than one text file given");
  if (files.size() == 1) {
    if (!o.textFile.empty()) fail(o, "the text file is given twice");
    o.textFile = files[0];
  }
  if (destinations == 0) fail(o, "say where the message goes: --area, --board or --netmail");
  if (destinations > 1) fail(o, "give one of --area, --board and --netmail, once");
  if (!o.netmail && (o.crash || o.hold || o.killSent)) {
    fail(o, "--crash, --hold and --kill-sent are for netmail");
  }
  if (o.netmail && o.originGiven) fail(o, "--origin is for echomail");
  return o;
}

// The defaults and the board range are written out by hand and must be kept in step with
// PostOptions and apply.
std::string postUsage() {
  return "Usage: vlpost [options] (--area TAG | --board N | --netmail ADDRESS) [TEXTFILE]\n"
         "Writes a local message: echomail onto a board of the message base, listed in\n"
         "ECHOMAIL.BBS for the next export, or netmail as a *.MSG in MAILPATH.\n"
         "The text comes from TEXTFILE, or standard input when it is missing or \"-\".\n"
         "\n"
         "  -a, --area TAG        echomail into the area TAG of the areas file\n"
         "  -b, --board N         onto board N (1-200); echomail when an area is stored there\n"
         "  -n, --netmail ADDR    netmail to zone:net/node[.point][@domain]\n"
         "  -f, --from NAME       from-name (default Sysop)\n"
         "  -t, --to NAME         to-name (default All)\n"
         "  -s, --subject TEXT    subject\n"
         "  -i, --file FILE       the text file (same as TEXTFILE)\n"
         "  -p, --private         private message\n"
         "  -o, --origin TEXT     text of the echomail origin line\n"
         "      --chrs CHARSET    add a ^ACHRS kludge, e.g. \"UTF-8 4\" or \"CP437 2\"\n"
         "      --crash, --hold   netmail: crash or hold for the mailer\n"
         "      --kill-sent       netmail: the mailer deletes it once sent\n"
         "  -C, --config FILE     control file (default VORLAN.CTL)\n"
         "  -h, --help            this text\n"
         "  -V, --version         the version\n";
}

}  // namespace vorlan
