// "ARJ E /Y ARCHIVE" unpacks an ARJ bundle into the current directory;
// "ARJ A BUNDLE FILE..." adds files to one.
#include "bundle_add.h"
#include "flat_extract.h"
#include "frontend_support.h"

using namespace vorlan::frontend;

namespace {

int usage() {
  complain("arj", "usage: arj e /y ARCHIVE | arj a BUNDLE FILE...");
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  detachConsoleInput();
  std::vector<std::string> words = argumentWords(argc, argv);
  if (words.empty()) return usage();
  std::string command = words[0];
  std::vector<std::string> names = nameWords({words.begin() + 1, words.end()});
  bool extract = sameWordIgnoringCase(command, "e") || sameWordIgnoringCase(command, "x");
  bool add = sameWordIgnoringCase(command, "a");
  if ((!extract && !add) || names.size() < (extract ? 1u : 2u) || (extract && names.size() != 1)) {
    return usage();
  }
  std::string arj = findTool("arj");
  if (arj.empty()) {
    complain("arj", "arj is not installed");
    return kExitNoTool;
  }
  if (extract) {
    return extractFlat("arj", names[0], arj, [](const std::string& archive) {
      return std::vector<std::string>{"e", "-y", archive};
    });
  }
  return addToBundle("arj", names[0], {names.begin() + 1, names.end()}, arj,
                     [](const std::string& bundle, const std::string& file) {
                       return std::vector<std::string>{"a", "-e", "-y", bundle, file};
                     });
}
