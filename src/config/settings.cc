#include "config/settings.h"

#include "common/log.h"
#include "platform/module_state.h"

namespace vorlan {

Settings settings;
Options options;

void resetSettings() {
  settings = Settings();
  options = Options();
  resetLog();  // LOGLEVEL is a keyword of the control file, kept by the log
}

namespace {
const platform::ModuleReset kModule(platform::ModuleLayer::kConfig, "settings", resetSettings);
}  // namespace

}  // namespace vorlan
