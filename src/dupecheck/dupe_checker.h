// VLCHECK: checks the hash chains of VORLAN.DUP against the ring and, when
// asked, relinks every entry into the chain its key belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan {

void relinkEntry(uint32_t entry);
void fixDupeFile();
// The number of counted faults.
uint16_t checkDupeFile();
// The whole program: heading, fix when the first argument asks for it, check.
// Returns the exit code.
int runDupeChecker(const std::vector<std::string>& args);

}  // namespace vorlan
