#include "platform/I2cRequestEndpoint.h"

#include <utility>

#include "platform/I2cPropertyRequest.h"

namespace efir {

DeviceHandle I2cRequestEndpoint::createEvent(bool, bool) {
    std::lock_guard lock(mutex_);
    const DeviceHandle event = nextEvent_++;
    events_.insert(event);
    return event;
}

bool I2cRequestEndpoint::closeHandle(DeviceHandle handle) {
    std::lock_guard lock(mutex_);
    if (events_.erase(handle) == 1) return true;
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
}

uint32_t I2cRequestEndpoint::check(int request, DeviceHandle device, uint32_t code,
                                   std::span<const uint8_t> in, std::span<uint8_t> out,
                                   const Overlapped* overlapped) {
    if (const uint32_t error = admit(request, device)) return error;
    // The handle is opened for overlapped I/O, so every request needs its record.
    if (overlapped == nullptr) return ERROR_INVALID_PARAMETER;
    if (overlapped->hEvent != 0 && !events_.contains(overlapped->hEvent))
        return ERROR_INVALID_HANDLE;
    return checkI2cRequest(code, in, out);
}

uint32_t I2cRequestEndpoint::busEvent(DeviceHandle device, uint32_t command, uint8_t busByte) {
    if (command == I2cStart) {
        // A repeated start abandons whatever the unfinished transaction carried.
        transaction_.emplace();
        return 0;
    }
    if (command == I2cWriteByte) {
        if (!transaction_) return ERROR_GEN_FAILURE;  // a byte outside any transaction
        if (const uint32_t error = writeByte(device, busByte, transaction_->empty())) {
            transaction_.reset();
            return error;
        }
        transaction_->push_back(busByte);
        return 0;
    }
    // A stop on an idle bus, or right after the start, puts nothing on the wire (drivers use
    // it to reset the bus).
    if (!transaction_) return 0;
    const std::vector<uint8_t> bytes = std::move(*transaction_);
    transaction_.reset();
    if (bytes.empty()) return 0;
    return stop(device, bytes);
}

bool I2cRequestEndpoint::finish(uint32_t code, uint32_t command, uint8_t busByte, uint32_t error,
                                Overlapped* overlapped) {
    requestEnded(code, command, busByte, error);
    // The record keeps how the request ended, for a later wait on it.
    if (overlapped) overlapped->internal = error;
    if (error != 0) lastError_ = error;
    return error == 0;
}

bool I2cRequestEndpoint::deviceIoControl(DeviceHandle device, uint32_t code,
                                         std::span<const uint8_t> in, std::span<uint8_t> out,
                                         uint32_t* bytesReturned, Overlapped* overlapped) {
    std::lock_guard lock(mutex_);
    const int request = ++requests_;
    // Read only what the input holds: a short request ends with zeros for both.
    const uint32_t command = in.size() >= kI2cCommandOffset + 4 ? i2cRequestCommand(in) : 0;
    const uint8_t busByte = in.size() > kI2cBusByteOffset ? in[kI2cBusByteOffset] : 0;
    // A set request returns no data.
    if (bytesReturned) *bytesReturned = 0;

    uint32_t error = check(request, device, code, in, out, overlapped);
    if (error == 0 && staysPending(request)) {
        // What it does on the bus waits for the wait.
        pending_ = Pending{overlapped, device, code, command, busByte};
        overlapped->internal = ERROR_IO_PENDING;
        lastError_ = ERROR_IO_PENDING;
        return false;
    }
    if (error == 0) error = busEvent(device, command, busByte);
    return finish(code, command, busByte, error, overlapped);
}

bool I2cRequestEndpoint::getOverlappedResult(DeviceHandle, Overlapped* overlapped,
                                             uint32_t* bytesTransferred, bool wait) {
    std::lock_guard lock(mutex_);
    if (overlapped == nullptr) {
        lastError_ = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (bytesTransferred) *bytesTransferred = 0;
    if (pending_ && pending_->overlapped == overlapped) {
        if (!wait) {
            lastError_ = ERROR_IO_INCOMPLETE;
            return false;
        }
        const Pending request = *pending_;
        pending_.reset();
        const uint32_t error = busEvent(request.device, request.command, request.busByte);
        return finish(request.code, request.command, request.busByte, error, overlapped);
    }
    // A request that already ended: its outcome is in the record.
    const auto error = static_cast<uint32_t>(overlapped->internal);
    if (error != 0) lastError_ = error;
    return error == 0;
}

uint32_t I2cRequestEndpoint::getLastError() {
    std::lock_guard lock(mutex_);
    return lastError_;
}

int I2cRequestEndpoint::openEvents() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(events_.size());
}

int I2cRequestEndpoint::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace efir
