/*
 * Derives the signal strength and the station text from one value, the frequency last given to
 * tuned(). signal() computes its answer on each call, while tuned() encodes, decodes and calls the
 * listener before it returns. A listener set after the tuning therefore gets nothing until the
 * next one.
 */
#include "platform/sim/SimRadio.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/RdsEncoder.h"

namespace efir::sim {

namespace {

// RDS is heard within 50 kHz of a station.
constexpr int32_t kRdsReach = 5;  // 10 kHz units

}  // namespace

SimRadio::SimRadio(std::vector<FmStation> stations) : stations_(std::move(stations)) {}

void SimRadio::setRdsListener(std::function<void(const StationText&)> listener) {
    listener_ = std::move(listener);
}

std::optional<int> SimRadio::signal() {
    // Falls by 10 % every 10 kHz off the nearest station.
    int best = 0;
    // With a station at 9840, hearing 9843 gives 100 - 30 = 70; from 10 units off, best stays at
    // its starting 0.
    for (const FmStation& station : stations_)
        best = std::max(best, 100 - 10 * std::abs(station.frequency - frequency_));
    return frequency_ == 0 ? 0 : best;
}

void SimRadio::tuned(int32_t frequency) {
    frequency_ = frequency;
    decoder_.reset();
    for (std::size_t i = 0; i < stations_.size(); ++i) {
        const FmStation& station = stations_[i];
        if (station.rdsName.empty() || std::abs(station.frequency - frequency) > kRdsReach)
            continue;
        // Taken from the position in the list, so neighbouring stations get different codes:
        // 0xE100, 0xE101 and so on.
        const auto pi = static_cast<uint16_t>(0xE100 + i);
        const auto blocks = rdsBlocks(pi, station.rdsName, station.radioText);
        bool changed = false;
        for (int round = 0; round < 2; ++round)
            for (const RdsBlock& block : blocks) changed |= decoder_.add(block);
        if (changed && listener_) listener_({frequency, decoder_.text()});
        return;
    }
}

}  // namespace efir::sim
