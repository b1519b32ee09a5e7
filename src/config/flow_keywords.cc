/*
 * Turns the arguments of the flow-file keywords into settings and node flags. The line functions
 * cut their words off with nextWord; those that check them store nothing when a check fails and
 * leave a text in flowKeywords.problem instead. The reader has to collect that text with
 * takeFlowKeywordProblem after each line, because a text still waiting there hides later ones.
 * checkFlowSettings comes last, once the whole file is in, as TEMPPATH and FILESPATH may stand
 * after OUTBOUND.
 */
#include "config/flow_keywords.h"

#include "config/address_parser.h"
#include "config/control_file.h"
#include "config/tables.h"
#include "formats/text_fields.h"
#include "platform/module_state.h"
#include "platform/path.h"

namespace vorlan {

FlowKeywordState flowKeywords;

namespace {
// Returns the waiting mistake to empty on a module reset, so that one run's mistake isn't reported
// in the next.
const platform::ModuleReset kModule(platform::ModuleLayer::kConfig, "flow keywords", [] { flowKeywords = FlowKeywordState(); });
}  // namespace

namespace {

// A mistake ends a real run like an unknown keyword; the line is reported by
// the reader, which may also be the check mode or a fuzzer that goes on.
void problem(const std::string& text) {
  // The first mistake wins; a later one is dropped until the first has been taken.
  if (flowKeywords.problem.empty()) flowKeywords.problem = text;
}

// A number of one pattern part, or "*" for any.
bool patternPart(std::string_view text, int32_t& out) {
  if (text == "*") {
    // Real parts run from 0 to 65535, so -1 can't be mistaken for one.
    out = -1;
    return true;
  }
  // Five digits at most keep n within 99999, so it can't overflow; a number such as 70000 passes
  // here and fails the range check below.
  if (text.empty() || text.size() > 5) return false;
  int32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > 65535) return false;
  out = n;
  return true;
}

bool matchesPart(int32_t pattern, uint16_t value) { return pattern < 0 || pattern == value; }

}  // namespace

bool parseAddressPattern(std::string_view text, AddressPattern& out) {
  // The early returns rely on this reset: parts they never reach keep the default, which has to
  // mean any.
  out = AddressPattern();
  if (text == "*") return true;
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || !patternPart(text.substr(0, colon), out.zone)) {
    return false;
  }
  std::string_view rest = text.substr(colon + 1);
  if (rest == "*") return true;
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  if (!patternPart(rest.substr(0, slash), out.net)) return false;
  rest = rest.substr(slash + 1);
  if (rest == "*") return true;
  const size_t dot = rest.find('.');
  // Without a dot, dot is npos and substr takes everything that is left. A second slash, as in
  // 2:1/2/3, then fails as a non-digit.
  if (!patternPart(rest.substr(0, dot), out.node)) return false;
  if (dot == std::string_view::npos) return true;
  // A dot with nothing after it is an error, whereas leaving out the dot as well matches any
  // point.
  return patternPart(rest.substr(dot + 1), out.point);
}

// The domain is not compared, so a pattern matches the same numbers in any domain.
bool patternMatches(const AddressPattern& p, const NetAddress& a) {
  return matchesPart(p.zone, a.zone) && matchesPart(p.net, a.net) && matchesPart(p.node, a.node) &&
         matchesPart(p.point, a.point);
}

// The last letter selects the unit and is cut off before the digits are read: 12H gives 12 * 3600
// = 43200. On false, seconds is left as it was.
bool parseDuration(std::string_view text, int64_t& seconds) {
  if (text.empty()) return false;
  int64_t unit = 1;
  switch (text.back()) {
    case 'S': case 's': unit = 1; text.remove_suffix(1); break;
    case 'M': case 'm': unit = 60; text.remove_suffix(1); break;
    case 'H': case 'h': unit = 3600; text.remove_suffix(1); break;
    case 'D': case 'd': unit = 86400; text.remove_suffix(1); break;
    default: break;
  }
  // A unit without digits ends here as empty. Nine digits at most keep even 999999999 days within
  // 64 bits.
  if (text.empty() || text.size() > 9) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  seconds = n * unit;
  return true;
}

void outboundLine(std::string& line) {
  // Cut and lower-cased before it is compared or stored, so FidoNet and fidonet are one domain.
  std::string domain = nextWord(line).substr(0, kDomainLength);
  lowerCase(domain);
  // Trailing separators come off below, as users of the path add their own. A lone separator
  // stays, since cutting it would leave an empty path.
  std::string path = nextWord(line);
  const std::string zone = nextWord(line);
  bool valid = false;
  const int32_t z = parseNumber(zone, &valid);
  if (domain.empty() || path.empty() || !valid || z < 1 || z > 4095) {
    problem("OUTBOUND needs a domain, a directory and a default zone (1 to 4095)");
    return;
  }
  while (path.size() > 1 && platform::isPathSeparator(path.back())) path.pop_back();
  // One directory per domain: a second line is refused, not taken as a replacement.
  for (const FlowDomain& d : settings.OUTBOUND) {
    if (d.domain == domain) {
      problem("Second OUTBOUND line for domain " + domain);
      return;
    }
  }
  settings.OUTBOUND.push_back({domain, path, static_cast<uint16_t>(z)});
}

void routeLine(std::string& line) {
  const std::string patternText = nextWord(line);
  const std::string viaText = nextWord(line);
  RouteRule rule;
  if (!parseAddressPattern(patternText, rule.pattern) || viaText.empty()) {
    problem("ROUTE needs an address pattern and the node to route by: ROUTE " + patternText + " " +
            viaText);
    return;
  }
  // Parts missing from the address come from 1:0/0.0, so 250/1 would mean 1:250/1. Rules are kept
  // in the order of their lines.
  rule.via = parseAddress(viaText, parseDefault());
  settings.ROUTE.push_back(rule);
}

void busyAgeLine(std::string& line) {
  const std::string word = nextWord(line);
  int64_t seconds = 0;
  if (!parseDuration(word, seconds)) {
    problem("BUSYAGE must be a time such as 12H or 30M: " + word);
    return;
  }
  // A later BUSYAGE line replaces an earlier one; a mistaken line leaves the value unchanged.
  settings.BUSYAGE = seconds;
}

std::string takeFlowKeywordProblem() {
  std::string text;
  // The swap hands over the text and empties the state in one step, ready for the next line.
  text.swap(flowKeywords.problem);
  return text;
}

std::string checkFlowSettings() {
  if (settings.OUTBOUND.empty()) return {};
  if (settings.TEMPPATH.empty() || settings.TEMPPATH == settings.FILESPATH) {
    return "With OUTBOUND, TEMPPATH must name a directory of its own";
  }
  return {};
}

void directLine(std::string& line) {
  // ORed in, so flags that an ATTR line gave the same node are kept.
  getNode(parseAddress(nextWord(line), parseDefault()))->flags |= kNodeDirect;
}

}  // namespace vorlan
