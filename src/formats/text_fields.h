// Fixed-width text fields of the on-disk records, and the ASCII case rules
// that names, tags and passwords are compared under.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlan {

// A NUL-padded field: up to its first NUL, at most width bytes.
std::string fieldToString(const unsigned char* field, size_t width);
// ASCII letters only; every other byte stays as it is.
void upperCase(std::string& s);
std::string upperCased(std::string_view s);
void lowerCase(std::string& text);

}  // namespace vorlan
