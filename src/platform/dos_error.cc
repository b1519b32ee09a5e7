/*
 * Two stateless tables: one folds errno values into DOS error numbers, the other puts those
 * numbers into words. Several errno values share a number, so the first cannot be reversed.
 */
#include "platform/dos_error.h"

#include <cerrno>

namespace vorlan::platform {

int dosErrorFromErrno(int err) {
  switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    // The path itself cannot be followed. A missing directory in the middle of a path gives
    // ENOENT, though, and so comes out as 2, not 3.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENOTEMPTY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case ENODEV:
    case ENXIO: return kInvalidDrive;
    case EXDEV: return kNotSameDevice;
    case EBUSY: return kSharingViolation;
    // On Linux EWOULDBLOCK has the same value as EAGAIN; a case of its own would be a duplicate
    // label and not compile.
    case EAGAIN:
    case EDEADLK: return kLockViolation;
    case EEXIST: return kFileExists;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kDiskWriteError;
    case EIO: return kReadFault;
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP: return kInvalidFunction;
    default: return kAccessDenied;
  }
}

// Expects a DOS number, not an errno: 5 means access denied here, while EIO, which is 5 on Linux,
// has to pass through dosErrorFromErrno first and becomes 30.
std::string dosErrorMeaning(int dosError) {
  switch (dosError) {
    case kOk: return "no error";
    case kInvalidFunction: return "operation not supported";
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kInvalidHandle: return "invalid handle";
    case kNotEnoughMemory: return "not enough memory";
    case kInvalidDrive: return "no such drive";
    case kNotSameDevice: return "not on the same file system";
    case kNoMoreFiles: return "no more files";
    case kWriteFault: return "write fault";
    case kReadFault: return "read fault";
    case kSharingViolation: return "sharing violation";
    case kLockViolation: return "lock violation";
    case kFileExists: return "file exists";
    case kReadPastEnd: return "read past end of file";
    case kDiskWriteError: return "disk full";
    case kFileNotOpen: return "file not open";
    case kHeapOverflow: return "heap overflow";
    default: return "input/output error";
  }
}

}  // namespace vorlan::platform
