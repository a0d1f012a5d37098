#pragma once

#include <optional>
#include <string>

namespace efir {

// The standard file-open dialog, run modally.
class FileDialog {
  public:
    virtual ~FileDialog() = default;
    virtual std::optional<std::string> execute() = 0;  // nullopt when cancelled
};

}  // namespace efir
