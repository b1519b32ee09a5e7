// DOS error numbers as the rest of the system speaks them. Every failure of an
// operating-system call is translated here, in one table, so that log lines and
// exit codes read the same as they did on the original platform.
#pragma once

#include <string>

namespace vorlan::platform {

enum DosError : int {
  kOk = 0,
  kInvalidFunction = 1,   // also: locking not available
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteFault = 29,
  kReadFault = 30,
  kSharingViolation = 32,
  kLockViolation = 33,
  kFileExists = 80,
  kReadPastEnd = 100,     // short read of a record
  kDiskWriteError = 101,  // short write, disk full
  kFileNotOpen = 103,
  kHeapOverflow = 203,
};

// Maps an errno value to the DOS error number the Parts name.
int dosErrorFromErrno(int err);

// The error in words ("access denied" for 5), for texts that tell the sysop
// what went wrong; "input/output error" for a number the table does not know.
std::string dosErrorMeaning(int dosError);

}  // namespace vorlan::platform
