// Attribute bits in words, for people and scripts alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::show {

// The FTS-0001 attribute word of packed and stored messages.
std::vector<std::string> ftsAttributeWords(uint16_t attribute);
// The two attribute bytes of a Hudson message header.
std::vector<std::string> hudsonAttributeWords(uint8_t messageAttributes);
std::vector<std::string> hudsonNetAttributeWords(uint8_t netAttributes);

// "private local", or "-" when there is none.
std::string joinWords(const std::vector<std::string>& words);

}  // namespace vorlan::show
