/*
 * Resolves the bundle and each file to host paths, then runs the archiver once per file, stopping
 * at the first failure.
 */
#include "bundle_add.h"

#include "frontend_support.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"

namespace vorlan::frontend {
namespace {

// A file that is missing or cannot be opened counts as not empty, so addToBundle deletes a bundle
// only after reading its size as 0.
bool isEmptyFile(const std::string& hostPath) {
  platform::File f;
  if (f.open(hostPath, platform::OpenMode::kRead) != 0) return false;
  int64_t size = -1;
  return f.size(&size) == 0 && size == 0;
}

}  // namespace

int addToBundle(std::string_view program, std::string_view bundle,
                const std::vector<std::string>& files, const std::string& tool,
                const AddArguments& arguments) {
  std::string bundlePath = absoluteHostPath(bundle);
  if (bundlePath.empty()) {
    complain(program, "cannot place " + std::string(bundle));
    return kExitNoFile;
  }
  if (isEmptyFile(bundlePath)) platform::deleteFile(bundlePath);
  for (const std::string& file : files) {
    std::string filePath = absoluteHostPath(file);
    if (filePath.empty() || !platform::isReadableFile(filePath)) {
      complain(program, "cannot open " + file);
      return kExitNoFile;
    }
    std::string directory, name;
    platform::splitPath(filePath, directory, name);
    int status = runToolIn(directory, tool, arguments(bundlePath, name));
    // Files added by earlier runs stay in the bundle when a later one fails.
    if (status != 0) return status;
  }
  // Also catches an empty `files` list with no bundle there before.
  if (!platform::isReadableFile(bundlePath)) {
    complain(program, "the archiver wrote no " + std::string(bundle));
    return kExitToolFailed;
  }
  return 0;
}

}  // namespace vorlan::frontend
