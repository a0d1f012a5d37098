#include "app/Backends.h"

#include "platform/sim/SimCard.h"
#include "platform/v4l2/V4l2Card.h"
#include "platform/v4l2/V4l2Choice.h"

namespace efir {

namespace {

Card simCard(const BackendOptions& options) {
    sim::SimConfig config;
    config.tracePath = options.simTrace;
    config.traceInMemory = false;
    auto sim = std::make_unique<sim::SimCard>(std::move(config));
    Card card;
    if (!sim->trace().problem().empty()) card.problems.push_back(sim->trace().problem());
    card.driver = std::move(sim);
    return card;
}

Card v4l2Card(const BackendOptions& options) {
    const auto kernel = v4l2::linuxKernel();
    v4l2::V4l2Choice choice = v4l2::chooseV4l2Device(kernel, options.device, options.i2cBus);
    v4l2::V4l2Options cardOptions;
    cardOptions.device = choice.device;
    cardOptions.i2cBus = options.i2cBus;
    cardOptions.reportProblem = options.reportProblem;
    return {std::make_unique<v4l2::V4l2Card>(kernel, std::move(cardOptions)),
            std::move(choice.captureDeviceName), std::move(choice.tunerDeviceName),
            std::move(choice.problems)};
}

}  // namespace

const std::vector<Backend>& backends() {
    static const std::vector<Backend> table{
        {"sim", "the simulated TV + FM card", simCard},
        {"v4l2", "the first V4L2 capture device with a tuner", v4l2Card},
    };
    return table;
}

const Backend* findBackend(const std::string& name) {
    for (const Backend& b : backends())
        if (b.name == name) return &b;
    return nullptr;
}

std::optional<Card> chooseCard(const std::string& card, BackendOptions options) {
    if (card.empty()) {
        const bool hasTuner = !v4l2::firstTunerNode(v4l2::linuxKernel()).empty();
        return findBackend(hasTuner ? "v4l2" : "sim")->create(options);
    }
    if (card.front() == '/') {
        options.device = card;
        return v4l2Card(options);
    }
    if (const Backend* backend = findBackend(card)) return backend->create(options);
    return std::nullopt;
}

}  // namespace efir
