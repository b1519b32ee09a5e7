#include "scan/export_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/current_message.h"
#include "config/settings.h"

namespace vorlan {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

unsigned char* buffer() { return CurrentMessage.MessageBuffer; }

// Position of the final NUL.
uint16_t endOfText() { return static_cast<uint16_t>(CurrentMessage.textLength - 1); }

void removeText(uint16_t from, uint16_t to) {
  std::memmove(buffer() + from, buffer() + to, CurrentMessage.textLength - to);
  CurrentMessage.textLength = static_cast<uint16_t>(CurrentMessage.textLength - (to - from));
}

}  // namespace

uint32_t exportCapacity() {
  return std::min<uint32_t>(settings.MSGBUFSIZE, CurrentMessage.bufferSize);
}

bool insertText(std::string_view text, uint16_t at) {
  const uint32_t length = CurrentMessage.textLength;
  if (at > length || length + text.size() > exportCapacity()) return false;
  std::memmove(buffer() + at + text.size(), buffer() + at, length - at);
  std::memcpy(buffer() + at, text.data(), text.size());
  CurrentMessage.textLength = static_cast<uint16_t>(length + text.size());
  return true;
}

bool addPidKludge() {
  const uint16_t p = findLine(CurrentMessage.bodyOffset, "\x01PID:");
  if (p != 0) return insertText(std::string(kProgramId) + " & ", static_cast<uint16_t>(p + 5));
  return insertText("\x01PID: " + std::string(kProgramId) + "\r", CurrentMessage.bodyOffset);
}

bool addOriginLine(const NetAddress& aka) {
  std::string lines;
  const uint16_t end = endOfText();
  // A last line without its CR would otherwise swallow the added lines.
  if (buffer()[end - 1] != kCr) lines += '\r';
  const bool addTear = CurrentMessage.tearOffset == 0;
  const uint16_t tearAt = static_cast<uint16_t>(end + lines.size());
  if (addTear) lines += "--- \r";
  lines += " * Origin: (" + formatAddress(aka, true, true, true) + ")\r";
  if (!insertText(lines, end)) return false;
  if (addTear) CurrentMessage.tearOffset = tearAt;
  CurrentMessage.originOffset = findLine(CurrentMessage.tearOffset, " * Origin:");
  return true;
}

bool replaceTearLine() {
  const std::string tear = settings.STRIPTEAR ? std::string("--- \r")
                                              : "--- " + std::string(kProgramId) + "\r";
  CurrentMessageState& m = CurrentMessage;
  if (m.tearOffset != 0) {
    const uint16_t end = endOfText();
    uint16_t stop = m.tearOffset;
    while (stop < end && buffer()[stop] != kCr) ++stop;
    if (stop < end) ++stop;
    if (stop < end && buffer()[stop] == kLf) ++stop;
    // Checked before the old line goes, so a refusal leaves the text whole.
    if (m.textLength - (stop - m.tearOffset) + tear.size() > exportCapacity()) return false;
    removeText(m.tearOffset, stop);
  } else {
    m.tearOffset = m.originOffset;
  }
  if (!insertText(tear, m.tearOffset)) return false;
  m.originOffset = findLine(m.tearOffset, " * Origin:");
  return true;
}

}  // namespace vorlan
