/*
 * Builds the text each exception carries, fixed at construction because the base class takes it
 * then. I/O codes go through a lookup table, operating-system errors bypass it, and graph errors
 * append their code in hex.
 */
#include "platform/Errors.h"

#include <cstdio>

namespace efir {

std::string EInOutError::messageFor(int code) {
    switch (code) {
        case 2:
            return "File not found";
        case 3:
            return "Invalid filename";
        case 4:
            return "Too many open files";
        case 5:
            return "File access denied";
        case 100:
            return "Read beyond end of file";
        case 101:
            return "Disk full";
        case 106:
            return "Invalid numeric input";
        default:
            return "I/O error " + std::to_string(code);
    }
}

EInOutError::EInOutError(int code) : Error(messageFor(code)), code_(code) {}

// Picks the private constructor, so OS error 5 reads "I/O error 5" and not "File access denied".
EInOutError EInOutError::fromOsError(int osError) {
    return EInOutError(osError, "I/O error " + std::to_string(osError));
}

static std::string withCode(const std::string& text, uint32_t code) {
    // The suffix is at most 13 characters, as in " ($80004005).", so 32 bytes hold it.
    char buf[32];
    std::snprintf(buf, sizeof buf, " ($%x).", code);
    std::string message = text;
    message += buf;
    return message;
}

EDirectShowException::EDirectShowException(const std::string& frameworkText, uint32_t code)
    : Error(withCode(frameworkText, code)), code_(code) {}

EListError::EListError(int index)
    : Error("List index out of bounds (" + std::to_string(index) + ")") {}

}  // namespace efir
