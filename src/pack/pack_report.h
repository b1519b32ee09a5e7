// What a pack removed and what it left, for the sysop's nightly log.
#pragma once

#include <string>
#include <vector>

#include "pack/base_image.h"
#include "pack/base_writer.h"
#include "pack/purge_plan.h"

namespace vorlan::pack {

// Area tag of a board for the table, "" when the areas file names none.
using AreaOfBoard = std::string (*)(int board);

std::vector<std::string> packReport(const BaseImage& image, const PurgePlan& plan,
                                    const PackedBase& packed, AreaOfBoard areaOf, bool dryRun);

}  // namespace vorlan::pack
