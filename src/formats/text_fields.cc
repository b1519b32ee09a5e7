/*
 * Reads NUL-padded fields and changes the case of ASCII letters without using the locale.
 */
#include "formats/text_fields.h"

namespace vorlan {

std::string fieldToString(const unsigned char* field, size_t width) {
  std::string s;
  if (field == nullptr) return s;
  // The width is tested first, so a full field without a NUL is never read past its end.
  for (size_t i = 0; i < width && field[i] != 0; ++i) s.push_back(static_cast<char>(field[i]));
  return s;
}

void upperCase(std::string& s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
}

std::string upperCased(std::string_view s) {
  std::string r(s);
  upperCase(r);
  return r;
}

void lowerCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
}

}  // namespace vorlan
