// Starting a child program and waiting for it. No shell ever parses anything:
// the program is a host path and its arguments are a ready-made list.
//
// A child starts in a session of its own unless told otherwise: it has no
// terminal to ask anything on, and it and whatever it starts can be ended
// together.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorlan::platform {

struct ChildOptions {
  std::string workingDirectory;  // host path; empty: this program's
  unsigned timeLimitSeconds = 0;  // 0: no limit
  // Called about ten times a second while the child runs; false ends it.
  std::function<bool()> watch;
  // False: the child stays in this program's process group, so that whoever
  // ends this program's group ends it too.
  bool ownSession = true;
  // The caller has just found the program to be a readable file, and need
  // not have it asked again.
  bool foundReadable = false;
};

struct ChildResult {
  int startError = 0;     // DOS error of the start; 0 = the program ran
  bool exited = false;    // ended normally with exitCode
  int exitCode = 0;
  bool signaled = false;  // ended by signalNumber
  int signalNumber = 0;
  bool timedOut = false;  // ended by us when its time was up
  bool stopped = false;   // ended by us because `watch` said so
  int interruptedBy = 0;  // a signal this program received meanwhile; the child was ended
};

ChildResult runChild(const std::string& hostProgram, const std::vector<std::string>& args,
                     const ChildOptions& options = {});

// Environment variables (PATH, COMSPEC, POINTNET).
std::string getEnvironment(const char* name, bool* present = nullptr);

// The working directory as an absolute host path, ending without "/"
// (except for the root itself); empty when it cannot be told.
std::string currentDirectory();

int processId();

// True when `hostPath` names a regular file that can be opened for reading.
bool isReadableFile(const std::string& hostPath);

}  // namespace vorlan::platform
