/*
 * Turns attribute bits into word lists by their position in a name table, and joins such a list
 * into one line of text. The three attribute functions differ only in the table they pass to
 * wordsOf.
 */
#include "show/attribute_words.h"

#include <array>

namespace vorlan::show {
namespace {

// Words come out from the lowest bit up, and bits at N or above are ignored. The Hudson byte 0x48
// has bits 3 and 6 set and gives "private", "local".
template <size_t N>
std::vector<std::string> wordsOf(unsigned bits, const std::array<const char*, N>& names) {
  std::vector<std::string> words;
  for (size_t i = 0; i < N; ++i) {
    if (bits & (1u << i)) words.emplace_back(names[i]);
  }
  return words;
}

// Bits whose meaning the base's writers do not agree on are named by number.
constexpr std::array<const char*, 16> kFtsNames = {
    "private",   "crash",          "received",        "sent",
    "fileattach", "intransit",     "orphan",          "killsent",
    "local",     "hold",           "bit10",           "filerequest",
    "receiptrequest", "isreceipt", "auditrequest",    "updaterequest"};

// The position in the table is the bit number, so an entry can't be dropped or moved without
// renaming the bits after it.
constexpr std::array<const char*, 8> kHudsonNames = {
    "deleted", "bit1", "bit2", "private", "bit4", "echowaiting", "local", "bit7"};

constexpr std::array<const char*, 8> kHudsonNetNames = {
    "netbit0", "sent", "netbit2", "netbit3", "netbit4", "netbit5", "netbit6", "netbit7"};

}  // namespace

std::vector<std::string> ftsAttributeWords(uint16_t attribute) {
  return wordsOf(attribute, kFtsNames);
}

std::vector<std::string> hudsonAttributeWords(uint8_t messageAttributes) {
  return wordsOf(messageAttributes, kHudsonNames);
}

std::vector<std::string> hudsonNetAttributeWords(uint8_t netAttributes) {
  return wordsOf(netAttributes, kHudsonNetNames);
}

std::string joinWords(const std::vector<std::string>& words) {
  // The dash keeps a column filled where no bit is set.
  if (words.empty()) return "-";
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out.push_back(' ');
    out += w;
  }
  return out;
}

}  // namespace vorlan::show
