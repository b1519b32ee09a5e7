// The five files of the message base and ECHOMAIL.BBS are one set, spelt one
// way. Readers on Linux that know only lower-case names make a set of their
// own beside an upper-case one; taking files from both would read one base's
// headers through the other's lists. A set in lower case is kept in lower
// case: the files it lacks are created so.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

struct BaseSpelling {
  bool lowerCase = false;  // every file of the set that exists is in lower case
  // Two files of the set spelt differently ("MSGHDR.BBS", "msghdr.bbs"); both
  // empty when the set is whole.
  std::string first, second;
  bool mixed() const { return !first.empty(); }
};

// Looks at the files of the set in the directory `dosDirectory` (a
// QUICKBBSPATH prefix; empty is the working directory).
BaseSpelling findBaseSpelling(std::string_view dosDirectory);

// A file name of the set (given in upper case) in the spelling of the open
// base's set, and the same behind the base's QUICKBBSPATH.
std::string baseFileSpelling(std::string_view upperName);
std::string baseFileName(std::string_view upperName);

}  // namespace vorlan
