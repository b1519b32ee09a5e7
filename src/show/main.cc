// VLSHOW: the inspector of packets, stored messages, the message base and the
// duplicate database.
#include <string>
#include <vector>

#include "platform/exit.h"
#include "show/show_run.h"

int main(int argc, char** argv) {
  vorlan::platform::installHeapHandler();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vorlan::platform::terminateProgram(vorlan::show::runShow(args));
}
