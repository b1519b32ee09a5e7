/*
 * Collects reset functions as modules register and runs them by layer, then name. Sorting waits
 * for the next reset, and each registration marks the list unsorted again.
 */
#include "platform/module_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vorlan::platform {
namespace {

struct Entry {
  ModuleLayer layer;
  // Only the pointer is kept, so the text must outlive the registry; string literals do.
  const char* name;
  ModuleResetFunction reset;
};

// Built on first use: registrations run during static initialisation, in no
// order across files.
std::vector<Entry>& registry() {
  static std::vector<Entry> entries;
  return entries;
}

bool& sorted() {
  static bool flag = false;
  return flag;
}

const std::vector<Entry>& inOrder() {
  std::vector<Entry>& entries = registry();
  if (!sorted()) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.layer != b.layer ? a.layer < b.layer : std::strcmp(a.name, b.name) < 0;
    });
    sorted() = true;
  }
  return entries;
}

}  // namespace

ModuleReset::ModuleReset(ModuleLayer layer, const char* name, ModuleResetFunction reset) {
  registry().push_back(Entry{layer, name, reset});
  sorted() = false;
}

void resetAllModules() {
  // A reset must not register a module: push_back could reallocate the list under this loop.
  for (const Entry& e : inOrder()) e.reset();
}

}  // namespace vorlan::platform
