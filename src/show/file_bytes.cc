/*
 * Loads a whole file for the inspector and turns a non-zero DOS error into a failed finding, so a
 * caller just tests the result and returns its view early.
 */
#include "show/file_bytes.h"

#include "platform/dos_error.h"
#include "platform/file.h"
#include "show/message_text.h"

namespace vorlan::show {

std::string dosErrorText(int dosError) {
  return format("%s (DOS error %d)", platform::dosErrorMeaning(dosError).c_str(), dosError);
}

bool readFileBytes(std::string_view name, std::string& bytes, Findings& findings) {
  const int e = platform::readWholeFile(name, &bytes);
  if (e == 0) return true;
  findings.fail("cannot read " + displayBytes(name) + ": " + dosErrorText(e));
  return false;
}

}  // namespace vorlan::show
