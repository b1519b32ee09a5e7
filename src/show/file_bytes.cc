#include "show/file_bytes.h"

#include "platform/dos_error.h"
#include "platform/file.h"
#include "show/message_text.h"

namespace vorlan::show {

std::string dosErrorText(int dosError) {
  using namespace platform;
  const char* what = "input/output error";
  switch (dosError) {
    case kFileNotFound: what = "file not found"; break;
    case kPathNotFound: what = "path not found"; break;
    case kTooManyOpenFiles: what = "too many open files"; break;
    case kAccessDenied: what = "access denied"; break;
    case kNotEnoughMemory: what = "not enough memory"; break;
    case kReadFault: what = "read fault"; break;
    case kSharingViolation: what = "sharing violation"; break;
    case kReadPastEnd: what = "read past end of file"; break;
    default: break;
  }
  return format("%s (DOS error %d)", what, dosError);
}

bool readFileBytes(std::string_view name, std::string& bytes, Findings& findings) {
  const int e = platform::readWholeFile(name, &bytes);
  if (e == 0) return true;
  findings.fail("cannot read " + displayBytes(name) + ": " + dosErrorText(e));
  return false;
}

}  // namespace vorlan::show
