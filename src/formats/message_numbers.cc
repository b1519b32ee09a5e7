#include "formats/message_numbers.h"

#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/module_state.h"

namespace vorlan {

uint16_t netmailNumber = 0;
uint16_t badMessageNumber = 0;

namespace {

const platform::ModuleReset kModule(platform::ModuleLayer::kShared, "message numbers", [] {
  netmailNumber = 0;
  badMessageNumber = 0;
});

// The decimal number of a name up to its first ".", or 0 when it is none.
uint32_t messageNumberOf(const std::string& name) {
  size_t dot = name.find('.');
  std::string stem = name.substr(0, dot);
  if (stem.empty() || stem.size() > 9) return 0;
  uint32_t value = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

void highestMessageNumber(const std::string& directory, uint16_t& counter) {
  if (counter != 0) return;
  for (const std::string& name : platform::findNormalFiles(directory + "*.MSG")) {
    uint32_t n = messageNumberOf(name);
    if (n >= 1 && n <= kHighestStoredMessageNumber && n > counter) counter = static_cast<uint16_t>(n);
  }
}

int createNextMessageFile(const std::string& directory, uint16_t& counter, platform::File& file,
                          std::string& name) {
  highestMessageNumber(directory, counter);
  for (;;) {
    // Numbers are not wrapped: a low free number would sort a new message
    // before old ones, and every taken one belongs to somebody.
    if (counter >= kHighestStoredMessageNumber) return kNoFreeMessageNumber;
    ++counter;
    name = directory + std::to_string(counter) + ".MSG";
    const int e = file.open(name, platform::OpenMode::kCreateNew);
    if (e != platform::kFileExists) return e;
  }
}

}  // namespace vorlan
