// The numbers of stored messages (N.MSG): the counters of this run, the
// highest number a directory holds, and the next free file, created
// exclusively so that a message another program stored meanwhile stays.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace vorlan {

constexpr uint16_t kHighestStoredMessageNumber = 32767;

// The highest number known to be used in MAILPATH, and in DUPPATH and
// HOLDPATH together.
extern uint16_t netmailNumber;
extern uint16_t badMessageNumber;

// When counter is 0, sets it to the highest number (1..32767) among the
// directory's *.MSG files; names above 32767 or not numbers are passed over.
void highestMessageNumber(const std::string& directory, uint16_t& counter);

// What createNextMessageFile returns when every number up to 32767 is taken.
constexpr int kNoFreeMessageNumber = -1;

// Opens directory + "N.MSG" for the next number after counter that no file
// has, created exclusively; counter (first set by highestMessageNumber) and
// name then tell which. Returns 0, kNoFreeMessageNumber (nothing created), or
// the error of the create.
int createNextMessageFile(const std::string& directory, uint16_t& counter, platform::File& file,
                          std::string& name);

}  // namespace vorlan
