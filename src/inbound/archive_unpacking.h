// Inbound files by their kind: packets, stored messages, mail bundles.
#pragma once

#include <string>

namespace vorlan {

void tossArchives(const std::string& directory, const std::string& pattern);

}  // namespace vorlan
