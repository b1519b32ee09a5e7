// VLPOST: writes a local echomail or netmail message.
#include <string>
#include <vector>

#include "platform/exit.h"
#include "post/post_run.h"

int main(int argc, char** argv) {
  vorlan::platform::installHeapHandler();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vorlan::platform::terminateProgram(vorlan::runPost(args));
}
