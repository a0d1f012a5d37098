#pragma once

#include <optional>
#include <string>

namespace efir {

// The standard file-open dialog, run modally.
class FileDialog {
  public:
    virtual ~FileDialog() = default;
    // nullopt when cancelled: Play then stays without a file.
    virtual std::optional<std::string> execute() = 0;
};

}  // namespace efir
