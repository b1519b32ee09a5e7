// "pkunpak /r ARCHIVE": unpacks an ARC bundle into the current directory.
#include "flat_extract.h"
#include "frontend_support.h"

using namespace vorlan::frontend;

int main(int argc, char** argv) {
  detachConsoleInput();
  ArchiverCommand command = commandWithNames(Action::kExtract, argumentWords(argc, argv));
  if (command.action == Action::kInvalid) {
    complain("pkunpak", "usage: pkunpak /r ARCHIVE");
    return kExitUsage;
  }
  // nomarch first: it only reads, never asks, and turns any "/" in a member
  // name into "_". arc is the fallback where only it is installed.
  if (std::string nomarch = findTool("nomarch"); !nomarch.empty()) {
    return extractFlat("pkunpak", command.names[0], nomarch, [](const std::string& archive) {
      return std::vector<std::string>{"-U", archive};
    });
  }
  std::string arc = requireTool("pkunpak", "arc", "nomarch or arc");
  if (arc.empty()) return kExitNoTool;
  return extractFlat("pkunpak", command.names[0], arc, [](const std::string& archive) {
    return std::vector<std::string>{"xo", archive};
  });
}
