// The FTS-0001 date text of a local message, made from the Hudson header's
// postDate ("MM-DD-YY") and postTime ("HH:MM").
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// "05 Jan 94  09:03:00": always 19 printable characters, whatever the base
// holds. A month outside 1 to 12 (placeholders such as "??-??-??") is named
// kFallbackMonth, so that receivers that parse the name still can; characters
// missing from a short field, and control bytes (a NUL would end the date
// string inside a packet), count as blanks. A postTime shorter than five
// characters is taken as right-aligned (" 9:03" for "9:03").
std::string ftsDateText(std::string_view postDate, std::string_view postTime);

constexpr const char* kFallbackMonth = "Jan";

}  // namespace vorlan
