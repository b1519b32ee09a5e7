// The program entry of vorlan: module start-up, the phases in their order,
// the exit code.
#pragma once

namespace vorlan {

int runVorlan(int argc, char** argv);

}  // namespace vorlan
