#include "config/directory_check.h"

#include <iterator>

#include "config/settings.h"
#include "platform/file.h"
#include "platform/path.h"

namespace vorlan {
namespace {

struct DirectorySetting {
  const char* keyword;
  std::string value;
  bool mayBeMissing;
};

}  // namespace

std::vector<DirectoryProblem> checkConfiguredDirectories() {
  const Settings& s = settings;
  // TEMPPATH and HOLDPATH that were not given take ARCHIVEPATH and DUPPATH:
  // a problem of theirs is one of the setting the sysop wrote.
  const char* tempKeyword = s.TEMPPATH == s.ARCHIVEPATH ? "ARCHIVEPATH" : "TEMPPATH";
  const char* holdKeyword = s.HOLDPATH == s.DUPPATH ? "DUPPATH" : "HOLDPATH";
  const DirectorySetting list[] = {
      {"DUPPATH", s.DUPPATH, false},        {"MAILPATH", s.MAILPATH, false},
      {"FILESPATH", s.FILESPATH, false},    {"ARCHIVEPATH", s.ARCHIVEPATH, true},
      {tempKeyword, s.TEMPPATH, false},     {holdKeyword, s.HOLDPATH, false},
      {"QUICKBBSPATH", s.QUICKBBSPATH, false},
  };
  std::vector<DirectorySetting> all(std::begin(list), std::end(list));
  // The mailer's outbound directories: vorlan makes the zone and point
  // directories below them, never the directories themselves.
  for (const FlowDomain& d : s.OUTBOUND) all.push_back({"OUTBOUND", d.path + "/", false});
  std::vector<DirectoryProblem> problems;
  for (const DirectorySetting& d : all) {
    std::string directory, file;
    platform::splitPath(d.value, directory, file);
    bool reported = false;
    for (const DirectoryProblem& p : problems) reported = reported || p.directory == directory;
    if (reported) continue;
    const std::string shown = directory.empty() ? "(the working directory)" : directory;
    std::string fault;
    if (!platform::directoryExists(directory)) {
      if (!d.mayBeMissing) fault = " does not exist";
    } else if (!platform::directoryWritable(directory)) {
      fault = " is not writable";
    }
    if (!fault.empty()) problems.push_back({d.keyword, directory, std::string(d.keyword) + " directory " + shown + fault});
  }
  return problems;
}

}  // namespace vorlan
