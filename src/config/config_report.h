// The -D report of what the configuration was understood to be.
#pragma once

namespace vorlan {

void writeConfigurationReport();

}  // namespace vorlan
