#include "platform/v4l2/V4l2I2cBus.h"

#include <linux/i2c-dev.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/I2cPropertyRequest.h"

namespace efir::v4l2 {

namespace {

// The address byte carries the read/write bit in bit 0; i2c-dev takes the 7-bit address.
void* sevenBit(uint8_t addressByte) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(addressByte >> 1));
}

// One transaction written to the bus: 0, or minus the errno of the call that failed.
int writeTransaction(Kernel& kernel, const std::string& busPath, std::span<const uint8_t> bytes) {
    const int fd = kernel.open(busPath);
    if (fd < 0) return fd;
    const std::span<const uint8_t> data = bytes.subspan(1);
    int result = kernel.ioctl(fd, I2C_SLAVE, sevenBit(bytes.front()));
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

V4l2I2cBus::V4l2I2cBus(std::shared_ptr<Kernel> kernel, std::unique_ptr<V4l2Radio> radio)
    : kernel_(std::move(kernel)), radio_(std::move(radio)) {}

void V4l2I2cBus::addDevice(DeviceHandle handle, std::shared_ptr<V4l2Device> video,
                           std::string busPath) {
    devices_[handle] = {std::move(video), std::move(busPath)};
}

void V4l2I2cBus::removeDevice(DeviceHandle handle) {
    devices_.erase(handle);
    endRadio();
}

std::string V4l2I2cBus::probe(const std::string& busPath) {
    const int fd = kernel_->open(busPath);
    int result = fd;
    if (fd >= 0) {
        result = kernel_->ioctl(fd, I2C_SLAVE, sevenBit(kTunerChipAddress));
        kernel_->close(fd);
    }
    if (result >= 0) return {};
    unreachable_.insert(busPath);
    if (result == -EBUSY)
        return "The card's radio cannot be reached: the kernel's tuner driver holds the tuner "
               "chip's address on " +
               busPath + ".";
    return "The card's radio cannot be reached: " + busPath + ": " + errorText(result);
}

void V4l2I2cBus::endRadio() {
    if (!radio_) return;
    radio_->close();
    chip_ = TunerChip{};
    tuned_ = 0;
    meant_ = 0;
}

uint32_t V4l2I2cBus::admit(int, DeviceHandle device) {
    return device == 0 || !devices_.contains(device) ? ERROR_INVALID_HANDLE : 0;
}

uint32_t V4l2I2cBus::writeByte(DeviceHandle, uint8_t byte, bool first) {
    return first && byte != kTunerChipAddress ? ERROR_ACCESS_DENIED : 0;
}

uint32_t V4l2I2cBus::stop(DeviceHandle device, std::span<const uint8_t> bytes) {
    const Device& d = devices_.at(device);
    // The driver tells the radio no more than that the bus failed.
    if (radio_) return tuneRadio(d, bytes.subspan(1)) < 0 ? ERROR_GEN_FAILURE : 0;
    if (d.busPath.empty()) return ERROR_NOT_SUPPORTED;
    if (unreachable_.contains(d.busPath)) return ERROR_GEN_FAILURE;
    return writeTransaction(*kernel_, d.busPath, bytes) < 0 ? ERROR_GEN_FAILURE : 0;
}

int V4l2I2cBus::tuneRadio(const Device& device, std::span<const uint8_t> data) {
    chip_.write(data);
    const int32_t frequency = chip_.frequencyMeant(meant_);
    // Until the chip has a whole program, and while it stays the same, there is nothing to tune.
    if (frequency == 0 || frequency == tuned_) return 0;
    const int result = radio_->tune(frequency, *device.video);
    // A frequency that failed is tried again by the next transaction that programs it.
    tuned_ = result < 0 ? 0 : frequency;
    return result;
}

}  // namespace efir::v4l2
