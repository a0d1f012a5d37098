#include "platform/sim/SimI2cBus.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SimTunerChip.h"
#include "radio/IoWdm.h"

namespace efir::sim {

namespace {

constexpr uint32_t ERROR_IO_INCOMPLETE = 996;
constexpr uint8_t kChipAddress = 0xC2;
// Event handles come from a range of their own, away from the filters' handles.
constexpr DeviceHandle kFirstEvent = 0x7E000000;

}  // namespace

// All members are guarded by mutex; the GUI thread makes the requests, tests and the card
// may add and remove handles.
struct SimI2cBus::Impl {
    Impl(const SimConfig& config, SimTrace& trace, std::atomic<int32_t>& chipFrequency)
        : config(config),
          trace(trace),
          chipFrequency(chipFrequency),
          removed(config.deviceRemoved) {}

    // A request that passed every check, waiting for its wait.
    struct Pending {
        Overlapped* overlapped;
        uint32_t code;
        uint32_t command;
        uint8_t busByte;
    };

    uint32_t check(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                   std::span<uint8_t> out, const Overlapped* overlapped) const;
    // Carries out one bus event; effect lines for the trace go to effects.
    uint32_t runBusEvent(uint32_t command, uint8_t busByte, std::vector<std::string>& effects);
    bool finish(uint32_t code, uint32_t command, uint8_t busByte, uint32_t error,
                const std::vector<std::string>& effects, Overlapped* overlapped);

    const SimConfig config;
    SimTrace& trace;
    std::atomic<int32_t>& chipFrequency;

    mutable std::mutex mutex;
    std::set<DeviceHandle> devices;
    std::set<DeviceHandle> events;
    DeviceHandle nextEvent = kFirstEvent;
    bool removed;
    int requests = 0;
    uint32_t lastError = 0;
    std::optional<Pending> pending;

    // Bytes since the start condition (address first); absent while the bus is idle.
    std::optional<std::vector<uint8_t>> transaction;
    SimTunerChip chip;
};

uint32_t SimI2cBus::Impl::check(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                                std::span<uint8_t> out, const Overlapped* overlapped) const {
    if (requests == config.failRequest) return config.failError;
    if (device == 0 || !devices.contains(device)) return ERROR_INVALID_HANDLE;
    if (removed) return ERROR_DEVICE_NOT_CONNECTED;
    // The handle is opened for overlapped I/O, so every request needs its record.
    if (overlapped == nullptr) return ERROR_INVALID_PARAMETER;
    if (overlapped->hEvent != 0 && !events.contains(overlapped->hEvent))
        return ERROR_INVALID_HANDLE;
    return checkI2cRequest(code, in, out);
}

uint32_t SimI2cBus::Impl::runBusEvent(uint32_t command, uint8_t busByte,
                                      std::vector<std::string>& effects) {
    if (command == I2cStart) {
        // A repeated start abandons whatever the unfinished transaction carried.
        transaction.emplace();
        return 0;
    }
    if (command == I2cWriteByte) {
        if (!transaction) return ERROR_GEN_FAILURE;  // a byte outside any transaction
        transaction->push_back(busByte);
        return 0;
    }
    // A stop on an idle bus is a legal no-op (drivers use it to reset the bus).
    if (!transaction) return 0;
    const std::vector<uint8_t> bytes = std::move(*transaction);
    transaction.reset();
    if (bytes.empty()) return 0;

    std::string line = "i2c";
    for (uint8_t b : bytes) line += " " + hex(b, 2);
    effects.push_back(line);

    if (bytes.front() == kChipAddress) {
        chip.write(std::span(bytes).subspan(1));
        const int32_t tuned = chip.frequency();
        if (tuned != chipFrequency.exchange(tuned))
            effects.push_back("chip " + std::to_string(tuned));
    }
    return 0;
}

bool SimI2cBus::Impl::finish(uint32_t code, uint32_t command, uint8_t busByte, uint32_t error,
                             const std::vector<std::string>& effects, Overlapped* overlapped) {
    trace.line("ioctl " + hex(code, 8) + " " + hex(command, 8) + " " + hex(busByte, 2) + " " +
               hex(static_cast<uint32_t>(HRESULT_FROM_WIN32(error)), 8));
    for (const std::string& line : effects) trace.line(line);
    // The record keeps how the request ended, for a later wait on it.
    if (overlapped) overlapped->internal = error;
    if (error != 0) lastError = error;
    return error == 0;
}

SimI2cBus::SimI2cBus(const SimConfig& config, SimTrace& trace)
    : impl_(std::make_unique<Impl>(config, trace, chipFrequency_)) {}

SimI2cBus::~SimI2cBus() = default;

DeviceHandle SimI2cBus::createEvent(bool, bool) {
    std::lock_guard lock(impl_->mutex);
    const DeviceHandle event = impl_->nextEvent++;
    impl_->events.insert(event);
    return event;
}

bool SimI2cBus::closeHandle(DeviceHandle handle) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->events.erase(handle) == 1) return true;
    impl_->lastError = ERROR_INVALID_HANDLE;
    return false;
}

bool SimI2cBus::deviceIoControl(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                                std::span<uint8_t> out, uint32_t* bytesReturned,
                                Overlapped* overlapped) {
    std::lock_guard lock(impl_->mutex);
    ++impl_->requests;
    // Read only what the input holds: a short request is traced with zeros.
    const uint32_t command = in.size() >= kI2cCommandOffset + 4 ? i2cRequestCommand(in) : 0;
    const uint8_t busByte = in.size() > kI2cBusByteOffset ? in[kI2cBusByteOffset] : 0;
    // A set request returns no data.
    if (bytesReturned) *bytesReturned = 0;

    std::vector<std::string> effects;
    uint32_t error = impl_->check(device, code, in, out, overlapped);
    if (error == 0 && impl_->requests == impl_->config.pendingRequest) {
        // Its effects and its trace line wait for the wait.
        impl_->pending = Impl::Pending{overlapped, code, command, busByte};
        overlapped->internal = ERROR_IO_PENDING;
        impl_->lastError = ERROR_IO_PENDING;
        return false;
    }
    if (error == 0) error = impl_->runBusEvent(command, busByte, effects);
    return impl_->finish(code, command, busByte, error, effects, overlapped);
}

bool SimI2cBus::getOverlappedResult(DeviceHandle, Overlapped* overlapped,
                                    uint32_t* bytesTransferred, bool wait) {
    std::lock_guard lock(impl_->mutex);
    if (overlapped == nullptr) {
        impl_->lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (bytesTransferred) *bytesTransferred = 0;
    if (impl_->pending && impl_->pending->overlapped == overlapped) {
        if (!wait) {
            impl_->lastError = ERROR_IO_INCOMPLETE;
            return false;
        }
        const Impl::Pending request = *impl_->pending;
        impl_->pending.reset();
        std::vector<std::string> effects;
        const uint32_t error = impl_->runBusEvent(request.command, request.busByte, effects);
        return impl_->finish(request.code, request.command, request.busByte, error, effects,
                             overlapped);
    }
    // A request that already ended: its outcome is in the record.
    const auto error = static_cast<uint32_t>(overlapped->internal);
    if (error != 0) impl_->lastError = error;
    return error == 0;
}

uint32_t SimI2cBus::getLastError() {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastError;
}

void SimI2cBus::addDeviceHandle(DeviceHandle handle) {
    std::lock_guard lock(impl_->mutex);
    if (handle != 0) impl_->devices.insert(handle);
}

void SimI2cBus::removeDeviceHandle(DeviceHandle handle) {
    std::lock_guard lock(impl_->mutex);
    impl_->devices.erase(handle);
}

int SimI2cBus::openEvents() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->events.size());
}

int SimI2cBus::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void SimI2cBus::chipTakenForTv() {
    std::lock_guard lock(impl_->mutex);
    impl_->chip = SimTunerChip{};
    if (chipFrequency_.exchange(0) != 0) impl_->trace.line("chip 0");
}

void SimI2cBus::setDeviceRemoved(bool removed) {
    std::lock_guard lock(impl_->mutex);
    impl_->removed = removed;
}

}  // namespace efir::sim
