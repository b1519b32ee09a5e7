// The control-file and areas-file readers on arbitrary bytes: every line goes
// through the control-file keywords and, again, through the area-line parser.
// Unknown keywords end a real run with a fatal error; here they are only
// counted, so that the lines after them are reached too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/areas_file.h"
#include "config/control_file.h"
#include "config/settings.h"
#include "config/tables.h"
#include "config/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlan;
  resetSettings();
  resetTables();
  std::string bytes(reinterpret_cast<const char*>(data), size);

  TextFile control;
  control.openMemory(bytes);
  std::string line;
  std::string illegal;
  while (control.nextLine(line)) {
    if (line.size() > kTextLineLength) __builtin_trap();
    applyControlLine(line, &illegal);
  }

  TextFile areas;
  areas.openMemory(bytes);
  while (areas.nextLine(line)) applyAreasFileLine(line);

  for (const auto& area : tables.areas) {
    if (area->tag.size() > kTagLength) __builtin_trap();
  }
  if (settings.MSGBUFSIZE < kMinMessageBufferSize) __builtin_trap();
  return 0;
}
