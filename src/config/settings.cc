#include "config/settings.h"

namespace vorlan {

Settings settings;
Options options;

void resetSettings() {
  settings = Settings();
  options = Options();
}

}  // namespace vorlan
