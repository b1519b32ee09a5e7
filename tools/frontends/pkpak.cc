// "pkpak -oct -a BUNDLE FILE...": adds files to an ARC bundle.
#include "bundle_add.h"
#include "frontend_support.h"

using namespace vorlan::frontend;

int main(int argc, char** argv) {
  detachConsoleInput();
  std::vector<std::string> names = nameWords(argumentWords(argc, argv));
  // "pkpak a BUNDLE FILE" names the command as a bare letter.
  if (!names.empty() && names[0].size() == 1) names.erase(names.begin());
  if (names.size() < 2) {
    complain("pkpak", "usage: pkpak -oct -a BUNDLE FILE...");
    return kExitUsage;
  }
  std::string arc = findTool("arc");
  if (arc.empty()) {
    complain("pkpak", "arc is not installed");
    return kExitNoTool;
  }
  return addToBundle("pkpak", names[0], {names.begin() + 1, names.end()}, arc,
                     [](const std::string& bundle, const std::string& file) {
                       return std::vector<std::string>{"a", bundle, file};
                     });
}
