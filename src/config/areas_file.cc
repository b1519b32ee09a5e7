#include "config/areas_file.h"

#include "config/address_parser.h"
#include "config/control_file.h"
#include "config/tables.h"
#include "config/text_file.h"

namespace vorlan {

void parseAreaLine(std::string& line) {
  auto board = static_cast<uint16_t>(static_cast<uint32_t>(readNumber(line)) & 0xFFFF);
  AreaRecord* area = findOrAddArea(nextWord(line));
  area->board = board;
  // Each address inherits zone and net from the one before it, after the
  // fake point net has been turned back into a point, so "1:2/3 4" lists two
  // nodes of net 2.
  NetAddress previous = parseDefault();
  for (std::string word = nextWord(line); !word.empty(); word = nextWord(line)) {
    previous = parseAddress(word, previous);
    pointNetToPoint(previous);
    addNodeToArea(previous, area);
  }
}

void applyAreasFileLine(std::string line) {
  normalizeConfigLine(line);
  removeLeadingBlanks(line);
  if (line.empty() || line[0] == ';') return;
  parseAreaLine(line);
}

}  // namespace vorlan
