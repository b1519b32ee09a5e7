// VLCHECK: the dupe file checker.
#include <string>
#include <vector>

#include "dupecheck/dupe_checker.h"
#include "platform/exit.h"

int main(int argc, char** argv) {
  vorlan::platform::installHeapHandler();
  // Drops the program name; with argc 0 the range is argv to argv, so args is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vorlan::platform::terminateProgram(vorlan::runDupeChecker(args));
}
