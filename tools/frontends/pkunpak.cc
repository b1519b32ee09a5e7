// "pkunpak /r ARCHIVE": unpacks an ARC bundle into the current directory.
#include "flat_extract.h"
#include "frontend_support.h"

using namespace vorlan::frontend;

int main(int argc, char** argv) {
  detachConsoleInput();
  std::vector<std::string> names = nameWords(argumentWords(argc, argv));
  if (names.size() != 1) {
    complain("pkunpak", "usage: pkunpak /r ARCHIVE");
    return kExitUsage;
  }
  // nomarch first: it only reads, never asks, and turns any "/" in a member
  // name into "_". arc is the fallback where only it is installed.
  if (std::string nomarch = findTool("nomarch"); !nomarch.empty()) {
    return extractFlat("pkunpak", names[0], nomarch, [](const std::string& archive) {
      return std::vector<std::string>{"-U", archive};
    });
  }
  if (std::string arc = findTool("arc"); !arc.empty()) {
    return extractFlat("pkunpak", names[0], arc, [](const std::string& archive) {
      return std::vector<std::string>{"xo", archive};
    });
  }
  complain("pkunpak", "neither nomarch nor arc is installed");
  return kExitNoTool;
}
