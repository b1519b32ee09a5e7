// The sweeps over inbound directories: each matching file handed on once per
// sweep, the files of this run that could be neither deleted nor moved passed
// over, and the moving of a file aside under a stepped name.
#pragma once

#include <set>
#include <string>

namespace vorlan {

struct DirectorySweepState {
  // Files of this run that could be neither deleted nor moved (upper-cased
  // paths). A sweep passes over them instead of finding them again forever.
  std::set<std::string> passedOver;
};

extern DirectorySweepState directorySweep;
void resetDirectorySweep();

// Hands every normal file in directory whose name matches pattern to toss,
// each name once; a file toss leaves in place is passed over for the run.
void sweepFiles(const std::string& directory, const std::string& pattern,
                void (*toss)(const std::string& directory, const std::string& name));
// Renames from to to, stepping the last character of to while the rename is
// refused. False when no name was free: the file stays where it was.
bool moveFile(const std::string& from, const std::string& to, int* error = nullptr);
// At LOGLEVEL 2, after "NAME could not be moved to DIR": why, from the last
// rename's error.
void logMoveFailure(const std::string& name, int error);
int renameFile(const std::string& from, const std::string& to);

// The sweeps' memory of files that stay in place whatever is done to them.
bool isPassedOver(const std::string& path);
void passOver(const std::string& path);
// A file passed over while it waited to go is gone: a new file of its name
// is mail again.
void forgetPassedOver(const std::string& path);
// A sweep's directory and name pattern: a directory part of the pattern
// ("MAIL\5.MSG") belongs to the directory, since found names come without it.
void splitSweep(const std::string& directory, const std::string& pattern, std::string& searchDirectory,
                std::string& namePattern);
// The first file of directory matching namePattern that this sweep has not
// tried yet and that was not passed over, or "". A name found again after its
// toss stayed in place: it is never handed out twice in one sweep.
std::string firstFileToToss(const std::string& directory, const std::string& namePattern,
                            std::set<std::string>& tried);
// The same for a sweep without a memory of its own: passed-over files are
// skipped, and a directory part of pattern is kept in front of the name found,
// so that directory + name is always the file itself.
std::string firstFileToToss(const std::string& directory, const std::string& pattern);

}  // namespace vorlan
