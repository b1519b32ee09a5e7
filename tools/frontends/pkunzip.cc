// "PKUNZIP /ON ARCHIVE": unpacks a ZIP bundle into the current directory.
#include "flat_extract.h"
#include "frontend_support.h"
#include "member_list.h"

using namespace vorlan::frontend;

namespace {

// unzip asks on the terminal for the password of an encrypted member, and
// without one skips it with a mere warning: such a bundle is never unpacked.
int refuseEncrypted(const std::string& archive) {
  std::string bytes;
  std::vector<Member> members;
  const std::string host = absoluteHostPath(archive);
  if (host.empty() || !readArchiveFile(host, bytes)) {
    complain("pkunzip", "cannot open " + archive);
    return kExitNoFile;
  }
  // Without a central directory unzip itself refuses the archive.
  if (!readZipMembers(bytes, members)) return 0;
  for (const Member& m : members) {
    if (m.encrypted) {
      complain("pkunzip", archive + ": member " + m.name + " is encrypted, not unpacked");
      return kExitRefused;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  detachConsoleInput();
  ArchiverCommand command = commandWithNames(Action::kExtract, argumentWords(argc, argv));
  if (command.action == Action::kInvalid) {
    complain("pkunzip", "usage: pkunzip /on ARCHIVE");
    return kExitUsage;
  }
  if (int refused = refuseEncrypted(command.names[0])) return refused;
  std::string unzip = requireTool("pkunzip", "unzip", "unzip");
  if (unzip.empty()) return kExitNoTool;
  // unzip ends with 1 when it finished with warnings only, for example after
  // stripping an absolute member path (which -j drops anyway): the bundle was
  // unpacked, and holding it back would only delay its mail.
  constexpr int kUnzipWarnings = 1;
  return extractFlat("pkunzip", command.names[0], unzip, [](const std::string& archive) {
    return std::vector<std::string>{"-o", "-j", "-q", archive};
  }, kUnzipWarnings);
}
