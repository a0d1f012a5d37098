#pragma once
// The device requests of the radio on i2c-dev. Each request is checked as the capture
// driver checks its I2C property (120-byte set request of the private property set, on the
// handle of a capture filter that exists now, with its overlapped record). From the start
// condition to the stop the bytes are collected; the stop writes the data bytes to the 7-bit
// address in one write (I2C_SLAVE, then write on the bus's i2c-dev node). Only the tuner
// chip's address 0xC2 may be written: another address byte fails its request. A write that
// fails fails the stop request. Requests never stay pending; events are plain numbers.
//
// GUI thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/v4l2/Kernel.h"

namespace efir::v4l2 {

constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint8_t kChipAddress = 0xC2;  // the tuner chip, the one device the radio may write

class V4l2I2cBus : public DeviceIo {
  public:
    explicit V4l2I2cBus(std::shared_ptr<Kernel> kernel);

    DeviceHandle createEvent(bool manualReset, bool initialState) override;
    bool closeHandle(DeviceHandle handle) override;
    bool deviceIoControl(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                         std::span<uint8_t> out, uint32_t* bytesReturned,
                         Overlapped* overlapped) override;
    bool getOverlappedResult(DeviceHandle device, Overlapped* overlapped,
                             uint32_t* bytesTransferred, bool wait) override;
    uint32_t getLastError() override;

    // A capture filter's handle and the i2c-dev node of its card's bus (empty: none).
    void addDevice(DeviceHandle handle, std::string busPath);
    void removeDevice(DeviceHandle handle);

  private:
    uint32_t check(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                   std::span<uint8_t> out, const Overlapped* overlapped) const;
    uint32_t busEvent(DeviceHandle device, uint32_t command, uint8_t busByte);
    uint32_t writeTransaction(const std::string& busPath, const std::vector<uint8_t>& bytes);

    std::shared_ptr<Kernel> kernel_;
    std::map<DeviceHandle, std::string> devices_;
    std::set<DeviceHandle> events_;
    DeviceHandle nextEvent_;
    uint32_t lastError_ = 0;
    // Bytes since the start condition (address first); absent while the bus is idle.
    std::optional<std::vector<uint8_t>> transaction_;
};

}  // namespace efir::v4l2
