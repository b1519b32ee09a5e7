// Flow files: one line per file the mailer is to send, an absolute path,
// after a first character that says what becomes of the file once sent
// ("#" truncate, "^" delete, none keep). The mailer marks a line it has dealt
// with by a leading "~".
#pragma once

#include <string>
#include <vector>

#include "outbound/flow_paths.h"

namespace vorlan {

// The paths still to be sent in all of the place's flow files (every
// flavour, the immediate one among them), without their markers.
std::vector<std::string> listedFiles(const FlowPlace& place);

// True when `path` is among `listed` (names compared without regard to case,
// as the directory search finds them).
bool isListed(const std::vector<std::string>& listed, const std::string& path);

// Adds lines to the place's flow file of flavour `f`, creating it when
// missing. Returns a DOS error, 0 when done.
int appendFlowLines(const FlowPlace& place, Flavour f, const std::vector<std::string>& lines);

}  // namespace vorlan
