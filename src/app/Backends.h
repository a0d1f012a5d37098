#pragma once
// The card backends efir can drive, chosen once at start-up. The simulated card is always
// built in.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CaptureDriver.h"

namespace efir {

struct BackendOptions {
    std::string simTrace;  // --sim-trace FILE
};

struct Backend {
    std::string name;
    std::string description;
    std::function<std::unique_ptr<CaptureDriver>(const BackendOptions&)> create;
};

const std::vector<Backend>& backends();
const Backend* findBackend(const std::string& name);

}  // namespace efir
