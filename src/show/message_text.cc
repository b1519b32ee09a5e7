/*
 * Makes raw message bytes printable and splits texts into lines. The split works on the raw bytes,
 * before displayBytes turns a CR into "^M".
 */
#include "show/message_text.h"

namespace vorlan::show {

std::string displayBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x20) {
      out.push_back('^');
      // Adding 0x40 gives the caret letter: 0x01 becomes 'A'.
      out.push_back(static_cast<char>(c + 0x40));
    } else if (c == 0x7F) {
      out += "^?";
    } else if (c == 0x8D) {
      out.push_back(' ');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

size_t textEnd(std::string_view text) { return text.find('\0'); }

std::vector<std::string> displayLines(std::string_view text) {
  const size_t nul = textEnd(text);
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) {
      lines.push_back(displayBytes(text.substr(start)));
      break;
    }
    lines.push_back(displayBytes(text.substr(start, cr - start)));
    start = cr + 1;
    // "A\r\nB" gives "A" and "B"; an LF elsewhere stays in its line and shows as "^J". A final CR
    // adds no empty line.
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace vorlan::show
