#include "inbound/oversized_messages.h"

#include "common/current_message.h"
#include "common/log.h"
#include "config/settings.h"
#include "formats/message_numbers.h"
#include "inbound/echomail_tossing.h"
#include "inbound/message_files.h"
#include "platform/console.h"

namespace vorlan {

bool setAsideTooLarge(const std::string& packet, uint16_t number) {
  // Read now: copying the rest of the text overwrites MessageBuffer.
  const std::string tag = echomailTagForLog();
  uint32_t textBytes = 0;
  const uint16_t stored = storeMessageFile(settings.MAILPATH, netmailNumber, true, &textBytes);
  if (stored == 0) return false;
  // Netmail too large for the buffer is where it belongs; echomail would wait
  // there for ever without a word.
  if (tag.empty()) return true;
  const std::string path = settings.MAILPATH + std::to_string(stored) + ".MSG";
  tossing.tooLargeLogged.insert(path);
  platform::consoleLineEnd();
  logLine("Message " + std::to_string(number) + " of " + packet + " for " + tag +
          " is too large (" + std::to_string(textBytes) + " bytes), stored as " + path);
  return true;
}

void logTooLargeLeft(const std::string& path, uint32_t textBytes) {
  if (tossing.tooLargeLogged.count(path) != 0) return;
  const std::string tag = echomailTagForLog();
  logLine(path + (tag.empty() ? "" : " for " + tag) + " is too large (" +
          std::to_string(textBytes) + " bytes), left in place");
}

}  // namespace vorlan
