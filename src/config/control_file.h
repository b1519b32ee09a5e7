// Reading VORLAN.CTL (or the -C file) and the areas file into the settings and tables.
#pragma once

namespace vorlan {

void readConfiguration();

}  // namespace vorlan
