// "ARJ E /Y ARCHIVE" unpacks an ARJ bundle into the current directory;
// "ARJ A BUNDLE FILE..." adds files to one.
#include "bundle_add.h"
#include "flat_extract.h"
#include "frontend_support.h"
#include "member_list.h"

using namespace vorlan::frontend;

namespace {

// arj 3.10 never ends on a member whose name begins with ".", and asks for the password of a garbled one; an archive whose
// headers cannot be followed is not handed to it either.
int refuseMishandled(const std::string& archive) {
  std::string bytes;
  std::vector<Member> members;
  const std::string host = absoluteHostPath(archive);
  if (host.empty() || !readArchiveFile(host, bytes)) {
    complain("arj", "cannot open " + archive);
    return kExitNoFile;
  }
  if (!readArjMembers(bytes, members)) {
    complain("arj", archive + ": headers damaged, not unpacked");
    return kExitRefused;
  }
  for (const Member& m : members) {
    if (baseNameBeginsWithDot(m.name)) {
      complain("arj", archive + ": member " + m.name + " is named with a leading dot, not unpacked");
      return kExitRefused;
    }
    if (m.encrypted) {
      complain("arj", archive + ": member " + m.name + " is encrypted, not unpacked");
      return kExitRefused;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  detachConsoleInput();
  ArchiverCommand command = parseLetterCommand(argumentWords(argc, argv));
  if (command.action == Action::kInvalid) {
    complain("arj", "usage: arj e /y ARCHIVE | arj a BUNDLE FILE...");
    return kExitUsage;
  }
  std::string arj = requireTool("arj", "arj", "arj");
  if (arj.empty()) return kExitNoTool;
  const std::vector<std::string>& names = command.names;
  if (command.action == Action::kExtract) {
    if (int refused = refuseMishandled(names[0])) return refused;
    return extractFlat("arj", names[0], arj, [](const std::string& archive) {
      return std::vector<std::string>{"e", "-y", archive};
    });
  }
  return addToBundle("arj", names[0], {names.begin() + 1, names.end()}, arj,
                     [](const std::string& bundle, const std::string& file) {
                       return std::vector<std::string>{"a", "-e", "-y", bundle, file};
                     });
}
