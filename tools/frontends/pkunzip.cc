// "PKUNZIP /ON ARCHIVE": unpacks a ZIP bundle into the current directory.
#include "flat_extract.h"
#include "frontend_support.h"

using namespace vorlan::frontend;

int main(int argc, char** argv) {
  detachConsoleInput();
  std::vector<std::string> names = nameWords(argumentWords(argc, argv));
  if (names.size() != 1) {
    complain("pkunzip", "usage: pkunzip /on ARCHIVE");
    return kExitUsage;
  }
  std::string unzip = findTool("unzip");
  if (unzip.empty()) {
    complain("pkunzip", "unzip is not installed");
    return kExitNoTool;
  }
  return extractFlat("pkunzip", names[0], unzip, [](const std::string& archive) {
    return std::vector<std::string>{"-o", "-j", "-q", archive};
  });
}
