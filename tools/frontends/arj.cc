// "ARJ E /Y ARCHIVE" unpacks an ARJ bundle into the current directory;
// "ARJ A BUNDLE FILE..." adds files to one.
#include "bundle_add.h"
#include "flat_extract.h"
#include "frontend_support.h"

using namespace vorlan::frontend;

int main(int argc, char** argv) {
  detachConsoleInput();
  ArchiverCommand command = parseLetterCommand(argumentWords(argc, argv));
  if (command.action == Action::kInvalid) {
    complain("arj", "usage: arj e /y ARCHIVE | arj a BUNDLE FILE...");
    return kExitUsage;
  }
  std::string arj = requireTool("arj", "arj", "arj");
  if (arj.empty()) return kExitNoTool;
  const std::vector<std::string>& names = command.names;
  if (command.action == Action::kExtract) {
    return extractFlat("arj", names[0], arj, [](const std::string& archive) {
      return std::vector<std::string>{"e", "-y", archive};
    });
  }
  return addToBundle("arj", names[0], {names.begin() + 1, names.end()}, arj,
                     [](const std::string& bundle, const std::string& file) {
                       return std::vector<std::string>{"a", "-e", "-y", bundle, file};
                     });
}
