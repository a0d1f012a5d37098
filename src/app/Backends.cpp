#include "app/Backends.h"

#include "platform/sim/SimCard.h"

namespace efir {

const std::vector<Backend>& backends() {
    static const std::vector<Backend> table{
        {"sim", "the simulated TV + FM card",
         [](const BackendOptions& options) -> std::unique_ptr<CaptureDriver> {
             sim::SimConfig config;
             config.tracePath = options.simTrace;
             return std::make_unique<sim::SimCard>(std::move(config));
         }},
    };
    return table;
}

const Backend* findBackend(const std::string& name) {
    for (const Backend& b : backends())
        if (b.name == name) return &b;
    return nullptr;
}

}  // namespace efir
