// "LHA E /M ARCHIVE" unpacks an LHA bundle into the current directory (lhasa,
// called by its own name: "lha" may well be jlha, which ends with 0 on a
// truncated archive or a CRC error and leaves an empty or corrupt file);
// "LHA A BUNDLE FILE..." adds files to one (jlha, as lhasa cannot pack).
#include "bundle_add.h"
#include "flat_extract.h"
#include "frontend_support.h"
#include "member_list.h"
#include "platform/file.h"

using namespace vorlan::frontend;

namespace {

// "/OUT/0000FFFE.MO0" -> "/OUT/0000FFFE.bak"; empty for an empty path.
std::string backupOf(const std::string& bundlePath) {
  if (bundlePath.empty()) return {};
  size_t slash = bundlePath.rfind('/');
  size_t dot = bundlePath.rfind('.');
  bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return bundlePath.substr(0, hasExtension ? dot : bundlePath.size()) + ".bak";
}

}  // namespace

int main(int argc, char** argv) {
  detachConsoleInput();
  ArchiverCommand command = parseLetterCommand(argumentWords(argc, argv));
  const std::vector<std::string>& names = command.names;
  if (command.action == Action::kExtract) {
    std::string bytes;
    const std::string host = absoluteHostPath(names[0]);
    if (!host.empty() && readArchiveFile(host, bytes) && !lhaReachesItsEnd(bytes)) {
      // lhasa unpacks what is there and ends with 0.
      complain("lha", names[0] + ": cut short or damaged headers, not unpacked");
      return kExitRefused;
    }
    std::string lha = requireTool("lha", "lhasa", "lhasa");
    if (lha.empty()) return kExitNoTool;
    return extractFlat("lha", names[0], lha, [](const std::string& archive) {
      return std::vector<std::string>{"e", archive};
    });
  }
  if (command.action == Action::kAdd) {
    std::string jlha = requireTool("lha", "jlha", "jlha-utils");
    if (jlha.empty()) return kExitNoTool;
    // jlha keeps the archive it replaces as NAME.bak beside it; a bundle
    // directory holds bundles only, so a backup that was not there goes again.
    std::string backup = backupOf(absoluteHostPath(names[0]));
    bool backupWasThere = backup.empty() || vorlan::platform::fileExists(backup);
    // Header level 1, the level DOS LHA 2.x writes and every reader knows.
    int status = addToBundle("lha", names[0], {names.begin() + 1, names.end()}, jlha,
                             [](const std::string& bundlePath, const std::string& file) {
                               return std::vector<std::string>{"a1", bundlePath, file};
                             });
    if (!backupWasThere) vorlan::platform::deleteFile(backup);
    return status;
  }
  complain("lha", "usage: lha e /m ARCHIVE | lha a BUNDLE FILE...");
  return kExitUsage;
}
