/*
 * Decides which spelling the files of a message base use and builds file names in it.
 * findBaseSpelling() reports either a conflict, as two file names, or whether the set is in lower
 * case; the name builders instead follow the flag kept in messageBase, so that flag must be set
 * before they are used.
 */
#include "msgbase/base_spelling.h"

#include <vector>

#include "msgbase/message_base.h"
#include "platform/dir_search.h"
#include "platform/path.h"

namespace vorlan {
namespace {

// In the order a conflict is reported.
constexpr const char* kSetNames[] = {"MSGHDR.BBS", "MSGIDX.BBS",  "MSGTOIDX.BBS",
                                     "MSGINFO.BBS", "MSGTXT.BBS", "ECHOMAIL.BBS"};

std::string lowerCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

enum class Spelling { kUpper, kLower, kOther };

Spelling spellingOf(const std::string& name, const char* upperName) {
  if (name == upperName) return Spelling::kUpper;
  if (name == lowerCased(upperName)) return Spelling::kLower;
  return Spelling::kOther;
}

}  // namespace

BaseSpelling findBaseSpelling(std::string_view dosDirectory) {
  const std::vector<std::string> files = platform::findNormalFiles(std::string(dosDirectory) + "*.BBS");
  struct Found {
    std::string name;
    Spelling spelling;
  };
  std::vector<Found> found;  // in kSetNames order
  BaseSpelling result;
  for (const char* setName : kSetNames) {
    std::vector<std::string> spellings;
    for (const std::string& f : files) {
      if (platform::sameNameIgnoringCase(f, setName)) spellings.push_back(f);
    }
    // One name present in two spellings is a conflict in itself. Only the first such pair is kept,
    // and it is reported ahead of differences between names.
    if (spellings.size() > 1 && !result.mixed()) {
      result.first = spellings[0];
      result.second = spellings[1];
    }
    for (const std::string& s : spellings) found.push_back({s, spellingOf(s, setName)});
  }
  if (result.mixed()) return result;
  // Comparing with the first file is enough, as one deviation breaks the set: "MSGHDR.BBS" beside
  // "msgidx.bbs" yields exactly that pair.
  for (const Found& f : found) {
    if (f.spelling != found.front().spelling) {
      result.first = found.front().name;
      result.second = f.name;
      return result;
    }
  }
  // With no files found this stays false, so a new set gets upper-case names.
  result.lowerCase = !found.empty() && found.front().spelling == Spelling::kLower;
  return result;
}

std::string baseFileSpelling(std::string_view upperName) {
  return messageBase.lowerCaseNames ? lowerCased(upperName) : std::string(upperName);
}

std::string baseFileName(std::string_view upperName) { return messageBase.quickBbsPath + baseFileSpelling(upperName); }

}  // namespace vorlan
