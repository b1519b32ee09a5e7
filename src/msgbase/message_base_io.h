// Helpers shared by the parts of the message base module.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file.h"

namespace vorlan::msgbase_io {

// Ends the run with the DOS error unless it is 0.
void check(int error, std::string_view what);
// Records in the file: whole ones, or counting a cut-off last record too.
uint32_t wholeRecords(platform::File& file, uint32_t recordSize, std::string_view what);
uint32_t recordsRoundedUp(platform::File& file, uint32_t recordSize, std::string_view what);
// Cuts the file to `records` whole records when it holds more bytes.
void cutToRecords(platform::File& file, uint32_t records, uint32_t recordSize, std::string_view what);
void writeRecord(platform::File& file, uint32_t record, uint32_t recordSize,
                 const unsigned char* data, std::string_view what);
// Writes `info` as record 0 of MSGINFO.BBS; clears infoDirty.
void writeInfo();
// Reads record 0 of MSGINFO.BBS into `info`; false when it is not there whole.
bool readInfo();
// Writes the finished messages held in memory (writeStoredMessages), for a
// reader of the files; the lock stays as it is.
void writeHeldMessages();

}  // namespace vorlan::msgbase_io
