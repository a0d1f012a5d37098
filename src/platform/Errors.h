#pragma once
// The errors that end an event handler and reach the standard error report.
// Each carries the message the user sees.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace efir {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// File I/O failure with its code (2, 3, 4, 5, 100, 101 or an OS error number).
class EInOutError : public Error {
  public:
    explicit EInOutError(int code);
    // An operating-system error without a message of its own: always "I/O error %d", even
    // where its number equals one of the codes above.
    static EInOutError fromOsError(int osError);
    int code() const { return code_; }
    static std::string messageFor(int code);

  private:
    EInOutError(int code, const std::string& message) : Error(message), code_(code) {}
    int code_;
};

// A failing graph operation; the message is the framework's text followed by " ($%x).".
class EDirectShowException : public Error {
  public:
    EDirectShowException(const std::string& frameworkText, uint32_t code);
    uint32_t code() const { return code_; }

  private:
    uint32_t code_;
};

// A component asked for an interface it does not have (or holds no object).
class EInterfaceNotSupported : public Error {
  public:
    EInterfaceNotSupported() : Error("Interface not supported") {}
};

// A list was indexed outside its bounds.
class EListError : public Error {
  public:
    explicit EListError(int index);
};

// The colour control rejected a value; the message is the property's own.
class EColorRangeError : public Error {
  public:
    using Error::Error;
};

}  // namespace efir
