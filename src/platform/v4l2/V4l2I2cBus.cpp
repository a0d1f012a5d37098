#include "platform/v4l2/V4l2I2cBus.h"

#include <linux/i2c-dev.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "radio/IoWdm.h"

namespace efir::v4l2 {

namespace {

// Event handles come from a range of their own, away from the filters' handles.
constexpr DeviceHandle kFirstEvent = 0x7E000000;

}  // namespace

V4l2I2cBus::V4l2I2cBus(std::shared_ptr<Kernel> kernel)
    : kernel_(std::move(kernel)), nextEvent_(kFirstEvent) {}

DeviceHandle V4l2I2cBus::createEvent(bool, bool) {
    const DeviceHandle event = nextEvent_++;
    events_.insert(event);
    return event;
}

bool V4l2I2cBus::closeHandle(DeviceHandle handle) {
    if (events_.erase(handle) == 1) return true;
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
}

void V4l2I2cBus::addDevice(DeviceHandle handle, std::string busPath) {
    devices_[handle] = std::move(busPath);
}

void V4l2I2cBus::removeDevice(DeviceHandle handle) {
    devices_.erase(handle);
}

uint32_t V4l2I2cBus::check(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                           std::span<uint8_t> out, const Overlapped* overlapped) const {
    if (device == 0 || !devices_.contains(device)) return ERROR_INVALID_HANDLE;
    // The handle stands for one opened for overlapped I/O: every request needs its record.
    if (overlapped == nullptr) return ERROR_INVALID_PARAMETER;
    if (overlapped->hEvent != 0 && !events_.contains(overlapped->hEvent))
        return ERROR_INVALID_HANDLE;
    return checkI2cRequest(code, in, out);
}

uint32_t V4l2I2cBus::busEvent(DeviceHandle device, uint32_t command, uint8_t busByte) {
    if (command == I2cStart) {
        // A repeated start abandons whatever the unfinished transaction carried.
        transaction_.emplace();
        return 0;
    }
    if (command == I2cWriteByte) {
        if (!transaction_) return ERROR_GEN_FAILURE;  // a byte outside any transaction
        if (transaction_->empty() && busByte != kChipAddress) {
            transaction_.reset();
            return ERROR_ACCESS_DENIED;
        }
        transaction_->push_back(busByte);
        return 0;
    }
    // A stop on an idle bus, or right after the start, puts nothing on the wire.
    if (!transaction_) return 0;
    const std::vector<uint8_t> bytes = std::move(*transaction_);
    transaction_.reset();
    if (bytes.empty()) return 0;
    return writeTransaction(devices_.at(device), bytes);
}

uint32_t V4l2I2cBus::writeTransaction(const std::string& busPath,
                                      const std::vector<uint8_t>& bytes) {
    if (busPath.empty()) return ERROR_NOT_SUPPORTED;
    const int fd = kernel_->open(busPath);
    if (fd < 0) return ERROR_GEN_FAILURE;
    // The address byte carries the read/write bit in bit 0; i2c-dev takes the 7-bit address.
    const auto address = static_cast<uintptr_t>(bytes.front() >> 1);
    const std::span<const uint8_t> data = std::span(bytes).subspan(1);
    uint32_t error = 0;
    if (kernel_->ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(address)) < 0 ||
        kernel_->write(fd, data) != static_cast<int64_t>(data.size()))
        error = ERROR_GEN_FAILURE;
    kernel_->close(fd);
    return error;
}

bool V4l2I2cBus::deviceIoControl(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                                 std::span<uint8_t> out, uint32_t* bytesReturned,
                                 Overlapped* overlapped) {
    // A set request returns no data.
    if (bytesReturned) *bytesReturned = 0;
    uint32_t error = check(device, code, in, out, overlapped);
    if (error == 0) error = busEvent(device, i2cRequestCommand(in), in[kI2cBusByteOffset]);
    // The record keeps how the request ended, for a later wait on it.
    if (overlapped) overlapped->internal = error;
    if (error != 0) lastError_ = error;
    return error == 0;
}

bool V4l2I2cBus::getOverlappedResult(DeviceHandle, Overlapped* overlapped,
                                     uint32_t* bytesTransferred, bool) {
    if (overlapped == nullptr) {
        lastError_ = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (bytesTransferred) *bytesTransferred = 0;
    const auto error = static_cast<uint32_t>(overlapped->internal);
    if (error != 0) lastError_ = error;
    return error == 0;
}

uint32_t V4l2I2cBus::getLastError() {
    return lastError_;
}

}  // namespace efir::v4l2
