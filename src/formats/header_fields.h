// The four header texts of a message, the same in a packed message and in a
// stored one: at most this many characters, then a NUL of their own (the
// stored header's fixed fields are one byte wider than the text).
#pragma once

#include <cstddef>

namespace vorlan {

constexpr size_t kDateTextLength = 19;
constexpr size_t kUserNameLength = 35;
constexpr size_t kSubjectLength = 71;

}  // namespace vorlan
