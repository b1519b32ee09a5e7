/*
 * Builds message texts as single strings with CR line ends: control lines starting with byte 1,
 * the body, the tear line and, for echomail, the origin line. messageBody has to run on the raw
 * input first, because the builders append the body unchanged and count on its last CR to give the
 * tear line a line of its own.
 */
#include "post/post_text.h"

#include <cstdio>

#include "config/settings.h"
#include "platform/clock.h"

namespace vorlan {
namespace {

std::string hex8(uint32_t n) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", n);
  return buf;
}

// Days from 1970-01-01 to the date (proleptic Gregorian).
int64_t daysFromCivil(int y, int m, int d) {
  // Years start in March here, which puts the leap day last. 1970-01-02 becomes year 1969 with doy
  // 307 and doe 135081, and the result is 1.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string kludges(const PostOptions& o, const NetAddress& own, uint32_t serial) {
  std::string t = "\001MSGID: " + fullAddress(own) + " " + hex8(serial) + "\r";
  if (!o.charset.empty()) t += "\001CHRS: " + o.charset + "\r";
  return t;
}

std::string tearLine() { return std::string("--- vlpost ") + kVersion + "\r"; }

}  // namespace

std::string messageBody(std::string_view raw) {
  std::string out;
  out.reserve(raw.size() + 1);
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\0') continue;
    // Any other CR passes through as a line end of its own.
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;  // the LF ends it
    out.push_back(c == '\n' ? '\r' : c);
  }
  if (!out.empty() && out.back() != '\r') out.push_back('\r');
  return out;
}

uint32_t msgidSerial(uint32_t bump) {
  const platform::DosDateTime t = platform::localNow();
  const int64_t seconds = daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 +
                          t.minute * 60 + t.second;
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds) + bump);
}

std::string echomailText(const PostOptions& o, const NetAddress& own, std::string_view body,
                         uint32_t serial) {
  std::string t = kludges(o, own, serial);
  t += body;
  t += tearLine();
  t += " * Origin: ";
  // Without a text its trailing space is left out too, giving " * Origin: (2:250/100)".
  if (o.originGiven && !o.origin.empty()) t += o.origin + " ";
  t += "(" + fullAddress(own) + ")\r";
  return t;
}

std::string netmailText(const PostOptions& o, const NetAddress& own, std::string_view body,
                        uint32_t serial) {
  const NetAddress& to = o.netmailTo;
  // INTL has the destination first and leaves out both points, which follow in FMPT and TOPT when
  // they are not 0.
  std::string t = "\001INTL " + formatAddress(to, true, false, false) + " " +
                  formatAddress(own, true, false, false) + "\r";
  if (own.point != 0) t += "\001FMPT " + std::to_string(own.point) + "\r";
  if (to.point != 0) t += "\001TOPT " + std::to_string(to.point) + "\r";
  t += kludges(o, own, serial);
  t += body;
  t += tearLine();
  return t;
}

}  // namespace vorlan
