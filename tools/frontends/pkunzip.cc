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
  return extractFlat("pkunzip", command.names[0], unzip, [](const std::string& archive) {
    return std::vector<std::string>{"-o", "-j", "-q", archive};
  });
}
