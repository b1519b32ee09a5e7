#include "config/settings.h"

#include "platform/module_state.h"

namespace vorlan {

Settings settings;
Options options;

void resetSettings() {
  settings = Settings();
  options = Options();
}

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kConfig, "settings", resetSettings);
}  // namespace

}  // namespace vorlan
