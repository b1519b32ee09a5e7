#include "platform/dos_error.h"

#include <cerrno>

namespace vorlan::platform {

int dosErrorFromErrno(int err) {
  switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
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

}  // namespace vorlan::platform
