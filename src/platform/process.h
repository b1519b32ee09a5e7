// Starting a child program and waiting for it. No shell ever parses anything:
// the program is a host path and its arguments are a ready-made list.
#pragma once

#include <string>
#include <vector>

namespace vorlan::platform {

struct ChildResult {
  int startError = 0;     // DOS error of the start; 0 = the program ran
  bool exited = false;    // ended normally with exitCode
  int exitCode = 0;
  bool signaled = false;  // ended by signalNumber
  int signalNumber = 0;
};

ChildResult runChild(const std::string& hostProgram, const std::vector<std::string>& args);

// Environment variables (PATH, COMSPEC, POINTNET).
std::string getEnvironment(const char* name, bool* present = nullptr);

// The working directory as an absolute host path, ending without "/"
// (except for the root itself); empty when it cannot be told.
std::string currentDirectory();

int processId();

// True when `hostPath` names a regular file that can be opened for reading.
bool isReadableFile(const std::string& hostPath);

}  // namespace vorlan::platform
