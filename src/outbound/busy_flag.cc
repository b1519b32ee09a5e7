/*
 * Holds a node's flag file while its outbound files are worked on. acquire tries an exclusive
 * create and looks at the age only when the file already exists, so two programs cannot both make
 * it. held_ records that the file is ours; without it release deletes nothing.
 */
#include "outbound/busy_flag.h"

#include <cstdint>

#include "common/log.h"
#include "config/settings.h"
#include "outbound/outbound_paths.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/process.h"

namespace vorlan {
namespace {

int createFlag(const std::string& path) {
  platform::File f;
  if (int e = f.open(path, platform::OpenMode::kCreateNew)) return e;
  // The mailer writes its process number into its flags; so do we, for the
  // sysop who finds one.
  int e = f.write(std::to_string(platform::processId()) + "\n");
  int c = f.close();
  return e != 0 ? e : c;
}

}  // namespace

BusyState BusyFlag::acquire(const FlowPlace& place) {
  release();
  ensureDirectory(place.directory);
  path_ = place.directory + place.base + ".bsy";
  // The second pass comes only after a stale flag was deleted. If another program has made a new
  // flag by then, the answer is kBusy.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int e = createFlag(path_);
    if (e == 0) {
      held_ = true;
      return BusyState::kOurs;
    }
    if (e != platform::kFileExists) {
      logLine("Can't make busy flag " + path_ + " (error " + std::to_string(e) + ")");
      return BusyState::kFailed;
    }
    int64_t age = 0;
    // With BUSYAGE 1800 an age of 3600 is stale, while exactly 1800 is still busy.
    if (attempt > 0 || settings.BUSYAGE <= 0 || platform::fileAgeSeconds(path_, &age) != 0 ||
        age <= settings.BUSYAGE) {
      return BusyState::kBusy;
    }
    logLine("Removing stale busy flag " + path_ + " (" + std::to_string(age / 60) +
            " minutes old)");
    platform::deleteFile(path_);
  }
  return BusyState::kBusy;
}

void BusyFlag::release() {
  if (held_) platform::deleteFile(path_);
  held_ = false;
}

}  // namespace vorlan
