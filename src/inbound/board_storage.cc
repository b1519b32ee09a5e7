// The board half of tossing: the only part that writes into the message base.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/current_message.h"
#include "common/log.h"
#include "config/settings.h"
#include "formats/header_fields.h"
#include "formats/message_attributes.h"
#include "inbound/echomail_tossing.h"
#include "msgbase/message_base.h"
#include "platform/console.h"

namespace vorlan {
namespace {

constexpr unsigned char kLf = 0x0A;
constexpr size_t kStageSize = 255;

// Message text into the board, the LFs dropped, in pieces of at most one
// staging string. The text ends at its NUL, which the board does not keep.
void appendBytes(uint32_t from, uint32_t to) {
  const unsigned char* b = CurrentMessage.MessageBuffer;
  to = std::min<uint32_t>(to, std::min<uint32_t>(CurrentMessage.textLength, CurrentMessage.bufferSize));
  uint32_t i = from;
  while (i < to) {
    // The piece ends at the first LF or NUL, or after kStageSize bytes.
    uint32_t j = std::min<uint32_t>(to, i + static_cast<uint32_t>(kStageSize));
    if (const void* lf = std::memchr(b + i, kLf, j - i)) {
      j = static_cast<uint32_t>(static_cast<const unsigned char*>(lf) - b);
    }
    if (const void* nul = std::memchr(b + i, 0, j - i)) {
      j = static_cast<uint32_t>(static_cast<const unsigned char*>(nul) - b);
    }
    if (j > i) appendText(std::string_view(reinterpret_cast<const char*>(b + i), j - i));
    if (j < to && b[j] == 0) return;
    i = (j < to && b[j] == kLf) ? j + 1 : j;
  }
}

}  // namespace

void storeInBoard(uint16_t board) {
  CurrentMessageState& m = CurrentMessage;
  std::string date = headerField(0, kDateTextLength + 1);
  const std::string to = headerField(m.toOffset, kUserNameLength + 1);
  const std::string from = headerField(m.fromOffset, kUserNameLength + 1);
  const std::string subject = headerField(m.subjectOffset, kSubjectLength + 1);

  if (beginMessage(board, to, from, subject, (m.attribute & kMsgPrivate) != 0) != BeginResult::kStarted) {
    // The board cannot take it: the message must not vanish, so it waits in
    // the netmail directory with its AREA: line for a later run.
    if (tossing.fullBoards.insert(board).second) {
      logLine("Board " + std::to_string(board) + " cannot take messages, they are stored in the netmail directory");
    }
    storeUntilThereIsRoom();
    return;
  }
  MessageHeader& header = messageBase.currentHeader;
  parseMessageDate(date, header.postDate, header.postTime);
  header.messageAttributes = static_cast<uint8_t>(header.messageAttributes & 0x9F);

  const uint32_t end = m.textLength;
  const uint32_t bodyEnd = m.seenByOffset != 0 ? m.seenByOffset : end;
  appendBytes(m.bodyOffset, bodyEnd);

  if (settings.TOSSSEEN && m.seenByOffset != 0) {
    const uint32_t linesEnd = m.pathOffset != 0 ? m.pathOffset : end;
    uint16_t position = m.seenByOffset;
    std::string line;
    while (position < linesEnd) {
      const uint16_t before = position;
      readLine(position, line);
      if (line.compare(0, 8, "SEEN-BY:") == 0) {
        line.insert(line.begin(), '\x01');
        if (line.size() > 255) line.resize(255);
      }
      // The NUL that ends the text is no line of it.
      if (!(line.empty() && before < end && m.MessageBuffer[before] == 0)) appendLine(line);
      if (position == before) break;
    }
  }

  if (settings.TOSSPATH && m.pathOffset != 0) appendBytes(m.pathOffset, end);

  finishMessage();
  platform::consoleWrite("(#" + std::to_string(messageBase.currentHeader.messageNumber) + ") ");
}

}  // namespace vorlan
