#pragma once
// The device requests of the radio on i2c-dev, behind the device-request endpoint: a request
// is taken on the handle of a capture filter that exists now; the stop writes the data bytes
// to the 7-bit address in one write (I2C_SLAVE, then write on the bus's i2c-dev node). Only
// the tuner chip's address may be written: another address byte fails its request. A write
// that fails fails the stop request. Requests never stay pending.
//
// GUI thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/I2cRequestEndpoint.h"
#include "platform/v4l2/Kernel.h"

namespace efir::v4l2 {

class V4l2I2cBus : public I2cRequestEndpoint {
  public:
    explicit V4l2I2cBus(std::shared_ptr<Kernel> kernel);

    // A capture filter's handle and the i2c-dev node of its card's bus (empty: none).
    void addDevice(DeviceHandle handle, std::string busPath);
    void removeDevice(DeviceHandle handle);

  private:
    uint32_t admit(int request, DeviceHandle device) override;
    uint32_t writeByte(DeviceHandle device, uint8_t byte, bool first) override;
    uint32_t stop(DeviceHandle device, std::span<const uint8_t> bytes) override;

    std::shared_ptr<Kernel> kernel_;
    std::map<DeviceHandle, std::string> devices_;
};

}  // namespace efir::v4l2
