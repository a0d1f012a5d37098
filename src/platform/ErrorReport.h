#pragma once

#include <string>

namespace efir {

// The application's standard error report.
class ErrorReport {
  public:
    virtual ~ErrorReport() = default;
    // Must show textFor(message) to the user, titled with the application's title.
    virtual void show(const std::string& message) = 0;
    // The text shown: the message with a full stop when its last character sorts after one.
    static std::string textFor(const std::string& message);
};

}  // namespace efir
