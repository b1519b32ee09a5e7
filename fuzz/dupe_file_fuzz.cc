// VORLAN.DUP from a damaged disk: arbitrary chain heads, links, counts and
// lengths behind a header that passes the version and size test. The check,
// the lookups and the fix must stay inside their tables and end; after the
// fix the check must find nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "common/current_message.h"
#include "config/settings.h"
#include "config/tables.h"
#include "dupecheck/dupe_checker.h"
#include "dupes/dupe_database.h"
#include "fuzz_support.h"

namespace {

void setUp() {
  vorlan::fuzz::enterScratchDirectory("dupe_file_fuzz");
  vorlan::allocateMessageBuffer(16384);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    setUp();
    ready = true;
  }
  std::string file(reinterpret_cast<const char*>(data), size);
  if (file.size() < 16) file.resize(16, '\0');
  file[0] = 1;
  file[1] = 0;
  const uint32_t n = vorlan::kDupeEntryCount;
  for (int i = 0; i < 4; ++i) file[8 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  std::ofstream(vorlan::kDupeFileName, std::ios::binary | std::ios::trunc)
      .write(file.data(), static_cast<std::streamsize>(file.size()));

  vorlan::resetSettings();
  vorlan::resetTables();
  vorlan::startDupeDatabase();
  vorlan::checkDupeFile();

  vorlan::findOrAddArea("FUZZ");
  vorlan::loadDupeDatabase();
  if (const vorlan::AreaRecord* area = vorlan::findArea("FUZZ")) {
    for (int i = 0; i < 3; ++i) {
      std::string head = "01 Jan 94  00:00:00";
      head += '\0';
      head += std::string(1, static_cast<char>('a' + i));
      head += '\0';
      std::memcpy(vorlan::CurrentMessage.MessageBuffer, head.data(), head.size());
      vorlan::CurrentMessage.areaLineOffset = static_cast<uint16_t>(head.size() - 1);
      vorlan::checkDuplicate(area->dupeArea);
    }
  }
  vorlan::closeDupeDatabase();
  vorlan::resetTables();

  vorlan::fixDupeFile();
  if (vorlan::checkDupeFile() != 0) std::abort();
  return 0;
}
