/*
 * Keeps the bus state behind one mutex and handles a request in steps: admit() lets it in or names
 * an error, stop() takes a finished write and feeds the tuner chip model, and requestEnded()
 * writes the trace. What stop() did waits in effects until requestEnded(), so it is traced after
 * the request's own line. A chip write yields two frequencies: the one the chip is tuned to, kept
 * in chipFrequency_, and the one the radio hears, passed to the callback.
 */
#include "platform/sim/SimI2cBus.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/I2cPropertyRequest.h"
#include "platform/TunerChip.h"

namespace efir::sim {

// All members are guarded by mutex; the GUI thread makes the requests, tests and the card
// may add and remove handles.
struct SimI2cBus::Impl {
    Impl(const SimConfig& config, SimTrace& trace)
        : config(config), trace(trace), removed(config.deviceRemoved) {}

    const SimConfig config;
    SimTrace& trace;

    std::mutex mutex;
    std::set<DeviceHandle> devices;
    bool removed;
    // Trace lines of what the current request did on the bus, written after its own line.
    std::vector<std::string> effects;
    TunerChip chip;
    int32_t meant = 0;  // 10 kHz units
    int32_t heard = 0;  // 10 kHz units
    std::function<void(int32_t)> onTuned;
};

SimI2cBus::SimI2cBus(const SimConfig& config, SimTrace& trace)
    : impl_(std::make_unique<Impl>(config, trace)) {}

SimI2cBus::~SimI2cBus() = default;

uint32_t SimI2cBus::admit(int request, DeviceHandle device) {
    std::lock_guard lock(impl_->mutex);
    // The injected fault comes first, so it is reported even for a handle that would be refused
    // below.
    if (request == impl_->config.failRequest) return impl_->config.failError;
    if (device == 0 || !impl_->devices.contains(device)) return ERROR_INVALID_HANDLE;
    if (impl_->removed) return ERROR_DEVICE_NOT_CONNECTED;
    return 0;
}

bool SimI2cBus::staysPending(int request) {
    return request == impl_->config.pendingRequest;
}

uint32_t SimI2cBus::writeByte(DeviceHandle, uint8_t, bool) {
    // The simulated bus carries every byte to any address.
    return 0;
}

uint32_t SimI2cBus::stop(DeviceHandle, std::span<const uint8_t> bytes) {
    std::unique_lock lock(impl_->mutex);
    std::string line = "i2c";
    for (uint8_t b : bytes) {
        line += ' ';
        line += hex(b, 2);
    }
    impl_->effects.push_back(line);

    // The first byte is the address, so bytes must hold at least one; the chip model gets what
    // follows it.
    if (bytes.front() == kTunerChipAddress) {
        impl_->chip.write(bytes.subspan(1));
        const int32_t tuned = impl_->chip.frequency();
        // exchange() stores the new value and returns the old one, so rewriting the same frequency
        // leaves no chip line.
        if (tuned != chipFrequency_.exchange(tuned))
            impl_->effects.push_back("chip " + std::to_string(tuned));
        // Depends on meant as well as on the chip, so it can change while the tuned frequency does
        // not.
        const int32_t heard = impl_->chip.frequencyMeant(impl_->meant);
        if (heard != impl_->heard) {
            impl_->heard = heard;
            // Copied and called without the lock: the callback may then call back into the bus,
            // which would deadlock on this mutex, and setOnRadioTuned() may replace the original
            // meanwhile.
            const auto onTuned = impl_->onTuned;
            lock.unlock();
            if (onTuned) onTuned(heard);
        }
    }
    return 0;
}

void SimI2cBus::radioFrequencyFollows(int32_t frequency) {
    std::lock_guard lock(impl_->mutex);
    // Just remembered here; what the radio hears is worked out again at the next chip write.
    impl_->meant = frequency;
}

void SimI2cBus::setOnRadioTuned(std::function<void(int32_t)> onTuned) {
    std::lock_guard lock(impl_->mutex);
    impl_->onTuned = std::move(onTuned);
}

void SimI2cBus::requestEnded(uint32_t code, uint32_t command, uint8_t busByte, uint32_t error) {
    std::lock_guard lock(impl_->mutex);
    // The error is traced as an HRESULT: 0 stays 00000000, and ERROR_INVALID_HANDLE (6) has the
    // value 80070006.
    impl_->trace.line("ioctl " + hex(code, 8) + " " + hex(command, 8) + " " + hex(busByte, 2) +
                      " " + hex(static_cast<uint32_t>(HRESULT_FROM_WIN32(error)), 8));
    for (const std::string& line : impl_->effects) impl_->trace.line(line);
    impl_->effects.clear();
}

void SimI2cBus::addDeviceHandle(DeviceHandle handle) {
    std::lock_guard lock(impl_->mutex);
    if (handle != 0) impl_->devices.insert(handle);
}

void SimI2cBus::removeDeviceHandle(DeviceHandle handle) {
    std::lock_guard lock(impl_->mutex);
    impl_->devices.erase(handle);
}

void SimI2cBus::chipTakenForTv() {
    std::unique_lock lock(impl_->mutex);
    impl_->chip = TunerChip{};
    impl_->meant = 0;
    const bool wasHeard = std::exchange(impl_->heard, 0) != 0;
    // Traced at once rather than through effects, which would hold the line back until some later
    // request ended.
    if (chipFrequency_.exchange(0) != 0) impl_->trace.line("chip 0");
    const auto onTuned = impl_->onTuned;
    lock.unlock();
    if (wasHeard && onTuned) onTuned(0);
}

void SimI2cBus::setDeviceRemoved(bool removed) {
    std::lock_guard lock(impl_->mutex);
    impl_->removed = removed;
}

}  // namespace efir::sim
