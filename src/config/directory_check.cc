#include "config/directory_check.h"

#include "config/settings.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace vorlan {

std::vector<DirectoryProblem> checkConfiguredDirectories() {
  const struct {
    const char* keyword;
    const std::string& value;
  } directories[] = {
      {"DUPPATH", settings.DUPPATH},         {"MAILPATH", settings.MAILPATH},
      {"FILESPATH", settings.FILESPATH},     {"ARCHIVEPATH", settings.ARCHIVEPATH},
      {"TEMPPATH", settings.TEMPPATH},       {"HOLDPATH", settings.HOLDPATH},
      {"QUICKBBSPATH", settings.QUICKBBSPATH},
  };
  std::vector<DirectoryProblem> problems;
  for (const auto& d : directories) {
    if (int e = platform::directoryWritable(d.value)) problems.push_back({d.keyword, d.value, e});
  }
  return problems;
}

std::string describeDirectoryProblem(const DirectoryProblem& p) {
  std::string text = std::string(p.keyword) + " " +
                     (p.directory.empty() ? std::string("(the working directory)") : p.directory);
  switch (p.dosError) {
    case platform::kPathNotFound: return text + " does not exist or is no directory";
    case platform::kAccessDenied: return text + " may not be written";
    default: return text + ": " + platform::dosErrorMeaning(p.dosError);
  }
}

}  // namespace vorlan
