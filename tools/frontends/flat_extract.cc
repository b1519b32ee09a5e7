#include "flat_extract.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "frontend_support.h"
#include "platform/path.h"
#include "platform/process.h"

namespace vorlan::frontend {
namespace {

// Names that differ in case only are one name to vorlan, as they were to DOS.
std::string caseKey(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return name;
}

// The names in `directory`, each once in every case: read once, so that
// placing many members costs no directory read per member.
std::set<std::string> namesIn(const std::string& directory) {
  std::set<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.insert(caseKey(it->path().filename().string()));
  return names;
}

bool takenIn(const std::set<std::string>& names, const std::string& name) {
  return names.count(caseKey(name)) != 0;
}

std::string freeNameAmong(const std::set<std::string>& names, const std::string& name);

// Moves the regular files below `from` up into `to`. Returns false when one
// could not be moved.
bool moveFilesUp(std::string_view program, const std::filesystem::path& from,
                 const std::string& to) {
  bool allMoved = true;
  std::set<std::string> names = namesIn(to);
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(from, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // symlink_status: a link is never followed, whatever it points at.
    if (!std::filesystem::is_regular_file(it->symlink_status())) continue;
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden: never a mail file
    std::string target = takenIn(names, name) ? freeNameAmong(names, name) : name;
    if (target.empty() || std::rename(it->path().c_str(), (to + "/" + target).c_str()) != 0) {
      complain(program, "cannot place " + name + " in the current directory");
      allMoved = false;
      continue;
    }
    names.insert(caseKey(target));
  }
  return allMoved && !ec;
}

std::string freeNameAmong(const std::set<std::string>& names, const std::string& name) {
  size_t dot = name.rfind('.');
  size_t last = (dot == std::string::npos || dot == 0 ? name.size() : dot) - 1;
  static const char kSteps[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (const char* c = kSteps; *c != '\0'; ++c) {
    std::string candidate = name;
    candidate[last] = *c;
    if (!takenIn(names, candidate)) return candidate;
  }
  return {};
}

}  // namespace

std::string freeNameFor(const std::string& directory, const std::string& name) {
  return freeNameAmong(namesIn(directory), name);
}

int extractFlat(std::string_view program, std::string_view archive, const std::string& tool,
                const UnpackArguments& arguments, int warningStatus) {
  std::string archivePath = absoluteHostPath(archive);
  if (archivePath.empty() || !platform::isReadableFile(archivePath)) {
    complain(program, "cannot open " + std::string(archive));
    return kExitNoFile;
  }
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return kExitHostFailure;
  std::string here = cwd;
  std::string scratchTemplate = here + "/.vlunpack-XXXXXX";
  if (::mkdtemp(scratchTemplate.data()) == nullptr) {
    complain(program, "cannot make a scratch directory in " + here);
    return kExitHostFailure;
  }
  std::filesystem::path scratch(scratchTemplate);
  int status = runToolIn(scratch.string(), tool, arguments(archivePath));
  bool moved = moveFilesUp(program, scratch, here);
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  if (status != 0 && status != warningStatus) return status;
  if (!moved || ec) return kExitHostFailure;
  return 0;
}

}  // namespace vorlan::frontend
