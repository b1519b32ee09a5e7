// Message texts and header strings made fit for a terminal: kludge lines show
// their 0x01 as "^A", other control bytes in the same caret form, so that no
// byte of a mail file can move the cursor or change the terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan::show {

// One text field: control bytes as ^@..^_ and ^?, the soft CR 0x8D as the
// blank it counts as; the other bytes as they are.
std::string displayBytes(std::string_view bytes);

// A message text split into its lines: CR ends a line, an LF right after a CR
// is dropped, the text ends at its first NUL. A last line without a CR is
// kept. Each line is already passed through displayBytes.
std::vector<std::string> displayLines(std::string_view text);

// Where the text's NUL is (npos when there is none).
size_t textEnd(std::string_view text);

}  // namespace vorlan::show
