#include "scan/fts_date.h"

namespace vorlan {
namespace {

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Character i (0-based) of a field, as a printable byte.
char charAt(std::string_view field, size_t i) {
  if (i >= field.size()) return ' ';
  unsigned char c = static_cast<unsigned char>(field[i]);
  return c < 0x20 ? ' ' : static_cast<char>(c);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The month of "MM-DD-YY"; 0 when characters 1 and 2 are not a number 1 to 12.
int monthNumber(std::string_view postDate) {
  char a = charAt(postDate, 0);
  char b = charAt(postDate, 1);
  if (!isDigit(b)) return 0;
  int m;
  if (a == ' ') {
    m = b - '0';
  } else if (isDigit(a)) {
    m = (a - '0') * 10 + (b - '0');
  } else {
    return 0;
  }
  return m >= 1 && m <= 12 ? m : 0;
}

}  // namespace

std::string ftsDateText(std::string_view postDate, std::string_view postTime) {
  int m = monthNumber(postDate);
  std::string text;
  text.reserve(19);
  text += charAt(postDate, 3);
  text += charAt(postDate, 4);
  text += ' ';
  text += m == 0 ? kFallbackMonth : kMonthNames[m - 1];
  text += ' ';
  text += charAt(postDate, 6);
  text += charAt(postDate, 7);
  text += "  ";
  std::string_view time = postTime.substr(0, 5);
  text.append(5 - time.size(), ' ');
  for (size_t i = 0; i < time.size(); ++i) text += charAt(time, i);
  text += ":00";
  // A one-digit number written with a leading blank: day, year, hour, minute.
  for (size_t i : {0, 7, 11, 14}) {
    if (text[i] == ' ') text[i] = '0';
  }
  return text;
}

}  // namespace vorlan
