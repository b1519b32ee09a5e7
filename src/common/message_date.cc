// The message date text ("01 Jan 86  02:34:56", or with a weekday "Mon  1 Jan
// 86 02:34") into the MM-DD-YY and HH:MM strings of the message base.
#include <string>

#include "common/current_message.h"
#include "formats/text_fields.h"

namespace vorlan {
namespace {

const char* const kMonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// n characters of s from `start` (which may lie outside s); a position outside
// the text gives "?", so the stored strings always keep their width.
std::string piece(const std::string& s, long start, long n) {
  std::string out;
  for (long i = start; i < start + n; ++i) {
    out.push_back(i >= 0 && i < static_cast<long>(s.size()) ? s[static_cast<size_t>(i)] : '?');
  }
  return out;
}

}  // namespace

void parseMessageDate(std::string& dateText, std::string& date, std::string& time) {
  upperCase(dateText);

  size_t colon = dateText.find(':');
  time = colon == std::string::npos ? "?\?:?\?" : piece(dateText, static_cast<long>(colon) - 2, 5);

  date = "?\?-?\?-?\?";  // escaped: "??-" would be a trigraph
  for (int m = 0; m < 12; ++m) {
    size_t p = dateText.find(kMonthNames[m]);
    if (p == std::string::npos) continue;
    char month[3] = {static_cast<char>('0' + (m + 1) / 10), static_cast<char>('0' + (m + 1) % 10),
                     '\0'};
    const long at = static_cast<long>(p);
    date = std::string(month) + "-" + piece(dateText, at - 3, 2) + "-" + piece(dateText, at + 4, 2);
    break;
  }
}

}  // namespace vorlan
