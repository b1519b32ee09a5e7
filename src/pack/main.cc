// VLPACK: purges and packs the Hudson message base.
#include <string>
#include <vector>

#include "pack/pack_run.h"
#include "platform/exit.h"

int main(int argc, char** argv) {
  vorlan::platform::installHeapHandler();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vorlan::platform::terminateProgram(vorlan::pack::runPack(args));
}
