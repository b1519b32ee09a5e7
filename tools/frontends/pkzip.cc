// "PKZIP -A BUNDLE FILE...": adds files to a ZIP bundle.
#include "bundle_add.h"
#include "frontend_support.h"

using namespace vorlan::frontend;

int main(int argc, char** argv) {
  detachConsoleInput();
  std::vector<std::string> names = nameWords(argumentWords(argc, argv));
  if (names.size() < 2) {
    complain("pkzip", "usage: pkzip -a BUNDLE FILE...");
    return kExitUsage;
  }
  std::string zip = findTool("zip");
  if (zip.empty()) {
    complain("pkzip", "zip is not installed");
    return kExitNoTool;
  }
  return addToBundle("pkzip", names[0], {names.begin() + 1, names.end()}, zip,
                     [](const std::string& bundle, const std::string& file) {
                       return std::vector<std::string>{"-q", "-j", bundle, file};
                     });
}
