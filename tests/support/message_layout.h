// A message laid out in CurrentMessage as the packet reader leaves it: the
// date, to, from and subject strings, each ended by its NUL, then the text
// with its NUL. Header-only, so that benchmarks can use it without the test
// framework.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "common/current_message.h"

namespace vorlan::test {

// Sets the field offsets, the body offset (the start of the text) and the
// text length; returns where the text starts. The buffer must hold it all.
inline uint16_t layOutMessage(const std::string& from, const std::string& subject, const std::string& text) {
  std::string b = std::string("15 Jun 93  14:30:22") + '\0';
  CurrentMessage.toOffset = static_cast<uint16_t>(b.size());
  b += std::string("All") + '\0';
  CurrentMessage.fromOffset = static_cast<uint16_t>(b.size());
  b += from + '\0';
  CurrentMessage.subjectOffset = static_cast<uint16_t>(b.size());
  b += subject + '\0';
  const uint16_t textStart = static_cast<uint16_t>(b.size());
  CurrentMessage.bodyOffset = textStart;
  b += text + '\0';
  std::memcpy(CurrentMessage.MessageBuffer, b.data(), b.size());
  CurrentMessage.textLength = static_cast<uint16_t>(b.size());
  return textStart;
}

}  // namespace vorlan::test
