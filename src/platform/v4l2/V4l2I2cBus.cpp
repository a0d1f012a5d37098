#include "platform/v4l2/V4l2I2cBus.h"

#include <linux/i2c-dev.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/I2cPropertyRequest.h"

namespace efir::v4l2 {

namespace {

// One transaction written to the bus: 0, or minus the errno of the call that failed.
int writeTransaction(Kernel& kernel, const std::string& busPath, std::span<const uint8_t> bytes) {
    const int fd = kernel.open(busPath);
    if (fd < 0) return fd;
    // The address byte carries the read/write bit in bit 0; i2c-dev takes the 7-bit address.
    const auto address = static_cast<uintptr_t>(bytes.front() >> 1);
    const std::span<const uint8_t> data = bytes.subspan(1);
    int result = kernel.ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(address));
    if (result >= 0) {
        const int64_t written = kernel.write(fd, data);
        if (written < 0)
            result = static_cast<int>(written);
        else
            result = written == static_cast<int64_t>(data.size()) ? 0 : -EIO;
    }
    kernel.close(fd);
    return result;
}

}  // namespace

V4l2I2cBus::V4l2I2cBus(std::shared_ptr<Kernel> kernel) : kernel_(std::move(kernel)) {}

void V4l2I2cBus::addDevice(DeviceHandle handle, std::string busPath) {
    devices_[handle] = std::move(busPath);
}

void V4l2I2cBus::removeDevice(DeviceHandle handle) {
    devices_.erase(handle);
}

uint32_t V4l2I2cBus::admit(int, DeviceHandle device) {
    return device == 0 || !devices_.contains(device) ? ERROR_INVALID_HANDLE : 0;
}

uint32_t V4l2I2cBus::writeByte(DeviceHandle, uint8_t byte, bool first) {
    return first && byte != kTunerChipAddress ? ERROR_ACCESS_DENIED : 0;
}

uint32_t V4l2I2cBus::stop(DeviceHandle device, std::span<const uint8_t> bytes) {
    const std::string& busPath = devices_.at(device);
    if (busPath.empty()) return ERROR_NOT_SUPPORTED;
    // The driver tells the radio no more than that the bus failed.
    return writeTransaction(*kernel_, busPath, bytes) < 0 ? ERROR_GEN_FAILURE : 0;
}

}  // namespace efir::v4l2
