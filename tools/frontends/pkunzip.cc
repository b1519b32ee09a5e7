// "PKUNZIP /ON ARCHIVE": unpacks a ZIP bundle into the current directory.
#include "flat_extract.h"
#include "frontend_support.h"

using namespace vorlan::frontend;

int main(int argc, char** argv) {
  detachConsoleInput();
  ArchiverCommand command = commandWithNames(Action::kExtract, argumentWords(argc, argv));
  if (command.action == Action::kInvalid) {
    complain("pkunzip", "usage: pkunzip /on ARCHIVE");
    return kExitUsage;
  }
  std::string unzip = requireTool("pkunzip", "unzip", "unzip");
  if (unzip.empty()) return kExitNoTool;
  // unzip ends with 1 when it finished with warnings only, for example after
  // stripping an absolute member path (which -j drops anyway): the bundle was
  // unpacked, and holding it back would only delay its mail.
  constexpr int kUnzipWarnings = 1;
  return extractFlat("pkunzip", command.names[0], unzip, [](const std::string& archive) {
    return std::vector<std::string>{"-o", "-j", "-q", archive};
  }, kUnzipWarnings);
}
