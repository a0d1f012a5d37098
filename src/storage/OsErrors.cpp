/*
 * Maps errno values to numbered file errors, some sharing a number: EACCES, EPERM and EROFS all
 * become 5, and a value without a case here goes through fromOsError.
 */
#include "storage/OsErrors.h"

#include <cerrno>

namespace efir {

EInOutError inOutErrorFor(int osError) {
    switch (osError) {
        case ENOENT:
            return EInOutError(2);
        case ENOTDIR:
            return EInOutError(3);
        case EMFILE:
        case ENFILE:
            return EInOutError(4);
        case EACCES:
        case EPERM:
        case EROFS:
            return EInOutError(5);
        case ENOSPC:
            return EInOutError(kDiskFullCode);
        default:
            return EInOutError::fromOsError(osError);
    }
}

}  // namespace efir
