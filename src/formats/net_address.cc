/*
 * Compares, parses, checks and formats network addresses. parseNumber reads numbers leniently and
 * gives 0 for what it cannot read, while addressReadsAsWritten holds a written address to stricter
 * rules and only answers yes or no. The formatters gather their numbers in an AddressText:
 * appendAddress serves formatAddress and writeAddress, while formatRelative builds the shortened
 * form itself and falls back on formatAddress when the domain changes. Domains are compared byte
 * for byte, so two that differ only in case are different addresses here.
 */
#include "formats/net_address.h"

#include "formats/text_fields.h"
#include "platform/console.h"

namespace vorlan {

bool sameAddress(const NetAddress& a, const NetAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         a.domain == b.domain;
}

int compareAddress(const NetAddress& a, const NetAddress& b) {
  int d = a.domain.compare(b.domain);
  // compare promises only a sign, so its result is brought to -1 or 1 like the others.
  if (d != 0) return d < 0 ? -1 : 1;
  if (a.zone != b.zone) return a.zone < b.zone ? -1 : 1;
  if (a.net != b.net) return a.net < b.net ? -1 : 1;
  if (a.node != b.node) return a.node < b.node ? -1 : 1;
  if (a.point != b.point) return a.point < b.point ? -1 : 1;
  return 0;
}

int32_t parseNumber(std::string_view text, bool* valid) {
  // Cleared first, so that every early return reports failure; this is what tells a written 0 from
  // a rejected text.
  if (valid != nullptr) *valid = false;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  // The sign stands before the "$": "-$10" gives -16, while "$-1" fails at its '-' in the digit
  // loop.
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  if (i >= text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return 0;
    }
    // This cannot overflow 64 bits: the bound below is checked after each digit, so value is at
    // most 0xFFFFFFFF before it is multiplied.
    value = value * (hex ? 16 : 10) + digit;
    // Hex may fill all 32 bits ($FFFFFFFF is -1); decimal must fit the sign.
    if (hex ? value > 0xFFFFFFFFLL : value > 0x80000000LL) return 0;
  }
  // The loop lets 2147483648 through because it is valid after a minus; without one it does not
  // fit and is refused here.
  if (!hex && !negative && value > 0x7FFFFFFFLL) return 0;
  if (negative) value = -value;
  if (valid != nullptr) *valid = true;
  return static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFFLL));
}

namespace {

// A decimal number of 1 to 5 digits, at most 65535.
bool plainNumber(std::string_view text) {
  // Five digits keep value at 99999 or less, but leading zeros count too: "000001" is refused.
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value <= 0xFFFF;
}

}  // namespace

// Peels the text from the outside: "2:250/10.5@X" loses its domain, then "2:", "250/" and ".5",
// and the "10" left over must be the node.
bool addressReadsAsWritten(std::string_view text, bool netFromBefore) {
  std::string_view rest = text;
  const size_t at = rest.find('@');
  if (at != std::string_view::npos) {
    const std::string_view domain = rest.substr(at + 1);
    if (domain.empty() || domain.size() > kDomainLength) return false;
    rest = rest.substr(0, at);
  }
  const size_t colon = rest.find(':');
  if (colon != std::string_view::npos) {
    if (!plainNumber(rest.substr(0, colon))) return false;
    rest = rest.substr(colon + 1);
  }
  const size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    if (!plainNumber(rest.substr(0, slash))) return false;
    rest = rest.substr(slash + 1);
  } else if (colon != std::string_view::npos || !netFromBefore) {
    // Without a slash there is no net, so "11.1" passes only after an earlier address, and
    // "2:250.10" fails even then.
    return false;
  }
  const size_t dot = rest.find('.');
  if (dot != std::string_view::npos) {
    if (!plainNumber(rest.substr(dot + 1))) return false;
    rest = rest.substr(0, dot);
  }
  return plainNumber(rest);
}

namespace {

// Address texts are put together in a small buffer and appended in one
// piece: they are written for every destination of every message.
class AddressText {
 public:
  // Decimal, as std::to_string writes it.
  void number(unsigned value) {
    char digits[10];
    char* const end = digits + sizeof digits;
    char* p = end;
    // Digits come out lowest first and so fill the buffer from its end; testing after the first
    // round makes 0 give "0".
    do {
      *--p = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (p < end) text_[used_++] = *p++;
  }
  void put(char c) { text_[used_++] = c; }
  void appendTo(std::string& s) const { s.append(text_, used_); }

 private:
  // Four numbers of up to 10 digits, three separators and the '@'.
  char text_[44];
  // The length of text_, which has no NUL, and the place of the next character.
  size_t used_ = 0;
};

void appendAddress(std::string& s, const NetAddress& a, bool withZone, bool withPoint,
                   bool withDomain) {
  AddressText t;
  if (withZone) {
    t.number(a.zone);
    t.put(':');
  }
  t.number(a.net);
  t.put('/');
  t.number(a.node);
  if (withPoint && a.point != 0) {
    t.put('.');
    t.number(a.point);
  }
  const bool domain = withDomain && !a.domain.empty();
  // Only the '@' goes through the buffer; the domain, whose length the buffer does not allow for,
  // is appended straight to s.
  if (domain) t.put('@');
  t.appendTo(s);
  if (domain) s += a.domain;
}

}  // namespace

std::string formatAddress(const NetAddress& a, bool withZone, bool withPoint, bool withDomain) {
  std::string s;
  appendAddress(s, a, withZone, withPoint, withDomain);
  return s;
}

std::string formatRelative(const NetAddress& previous, const NetAddress& a, bool full) {
  // Without full, a changed zone or domain is ignored: after 1:2/3, the address 2:2/4 gives just
  // "4", with full "2:2/4".
  if (full && a.domain != previous.domain) return formatAddress(a, true, true, true);
  AddressText t;
  const bool zoneChanged = full && a.zone != previous.zone;
  if (zoneChanged) {
    t.number(a.zone);
    t.put(':');
  }
  // A new zone brings the net out even when it is unchanged, since a zone must be followed by a
  // net.
  if (a.net != previous.net || zoneChanged) {
    t.number(a.net);
    t.put('/');
  }
  t.number(a.node);
  if (a.point != 0) {
    t.put('.');
    t.number(a.point);
  }
  std::string s;
  t.appendTo(s);
  return s;
}

void writeAddress(const NetAddress& a, std::string_view after) {
  // Once per destination of every message: the text is built in a string
  // that keeps its room, and written in one piece with what follows it.
  static std::string text;
  // All calls share this one string, so they must not overlap.
  text.clear();
  appendAddress(text, a, true, true, true);
  text += after;
  platform::consoleWrite(text);
}

}  // namespace vorlan
