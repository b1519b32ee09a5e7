// "pkpak -oct -a BUNDLE FILE...": adds files to an ARC bundle.
#include "bundle_add.h"
#include "frontend_support.h"

using namespace vorlan::frontend;

int main(int argc, char** argv) {
  detachConsoleInput();
  std::vector<std::string> words = argumentWords(argc, argv);
  // "pkpak a BUNDLE FILE" names the command as a bare letter.
  if (!words.empty() && sameWordIgnoringCase(words[0], "a")) words.erase(words.begin());
  ArchiverCommand command = commandWithNames(Action::kAdd, words);
  if (command.action == Action::kInvalid) {
    complain("pkpak", "usage: pkpak -oct -a BUNDLE FILE...");
    return kExitUsage;
  }
  std::string arc = requireTool("pkpak", "arc", "arc");
  if (arc.empty()) return kExitNoTool;
  const std::vector<std::string>& names = command.names;
  return addToBundle("pkpak", names[0], {names.begin() + 1, names.end()}, arc,
                     [](const std::string& bundle, const std::string& file) {
                       return std::vector<std::string>{"a", bundle, file};
                     });
}
