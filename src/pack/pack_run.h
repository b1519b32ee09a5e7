// vlpack: purge and pack the Hudson message base.
#pragma once

#include <string>
#include <vector>

namespace vorlan::pack {

constexpr int kExitPacked = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

int runPack(const std::vector<std::string>& args);

}  // namespace vorlan::pack
