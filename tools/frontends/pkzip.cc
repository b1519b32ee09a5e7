// "PKZIP -A BUNDLE FILE...": adds files to a ZIP bundle.
#include "bundle_add.h"
#include "frontend_support.h"

using namespace vorlan::frontend;

int main(int argc, char** argv) {
  detachConsoleInput();
  ArchiverCommand command = commandWithNames(Action::kAdd, argumentWords(argc, argv));
  if (command.action == Action::kInvalid) {
    complain("pkzip", "usage: pkzip -a BUNDLE FILE...");
    return kExitUsage;
  }
  // Looked up after the usage check, so a bad command line ends with kExitUsage even where zip is
  // missing.
  std::string zip = requireTool("pkzip", "zip", "zip");
  if (zip.empty()) return kExitNoTool;
  // Relies on a valid command carrying at least one name: names[0] is the bundle, the rest are the
  // files.
  const std::vector<std::string>& names = command.names;
  return addToBundle("pkzip", names[0], {names.begin() + 1, names.end()}, zip,
                     [](const std::string& bundle, const std::string& file) {
                       // With -j zip drops directories, so dir/a.txt is stored as a.txt.
                       return std::vector<std::string>{"-q", "-j", bundle, file};
                     });
}
