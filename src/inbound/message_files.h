// Storing the message in hand as a *.MSG file of its own.
#pragma once

#include <cstdint>
#include <string>

#include "formats/message_numbers.h"
#include "formats/stored_message.h"

namespace vorlan {

// Stores CurrentMessage as the next free number in directory, created
// exclusively so that a file another program wrote is never overwritten. With
// continueCopy the rest of an oversized text is copied from PacketInput.
// Returns the number used, or 0 when every number up to 32767 is taken: then
// nothing is written and the message stays where it came from.
// *textBytes, when given, receives the bytes of text written after the header.
uint16_t writeMessageFile(const std::string& directory, uint16_t& counter, bool continueCopy,
                          uint32_t* textBytes = nullptr);

}  // namespace vorlan
