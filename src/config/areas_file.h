// Area lines: board, tag and receiving nodes, from the areas file or from the
// control file's AREA lines.
#pragma once

#include <string>

namespace vorlan {

// One area line (upper-cased, TABs turned into blanks) into the area table.
void parseAreaLine(std::string& line);

// One line of the areas file as read: comments (";") and empty lines are skipped.
void applyAreasFileLine(std::string line);

}  // namespace vorlan
