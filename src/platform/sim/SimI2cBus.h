#pragma once
// The simulated card's device-request endpoint. It checks every I2C property request, runs
// the bus (start, address byte, data bytes, stop) and hands each complete write to address
// 0xC2 to the tuner chip model, which works out the frequency it is tuned to.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/DeviceIo.h"
#include "platform/sim/SimConfig.h"
#include "platform/sim/SimTrace.h"

namespace efir::sim {

class SimI2cBus : public DeviceIo {
  public:
    SimI2cBus(const SimConfig& config, SimTrace& trace);
    ~SimI2cBus() override;

    DeviceHandle createEvent(bool manualReset, bool initialState) override;
    bool closeHandle(DeviceHandle handle) override;
    bool deviceIoControl(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                         std::span<uint8_t> out, uint32_t* bytesReturned,
                         Overlapped* overlapped) override;
    bool getOverlappedResult(DeviceHandle device, Overlapped* overlapped,
                             uint32_t* bytesTransferred, bool wait) override;
    uint32_t getLastError() override;

    // The kernel-streaming handles of capture filter instances that exist now.
    void addDeviceHandle(DeviceHandle handle);
    void removeDeviceHandle(DeviceHandle handle);

    // The frequency the tuner chip is tuned to, in 10 kHz units (0 before it was programmed).
    // Safe to read from any thread.
    int32_t chipFrequency() const { return chipFrequency_.load(); }
    // Events created and not yet closed (each request must close its own).
    int openEvents() const;
    int requestCount() const;

    // The driver programmed the chip for TV: it no longer holds a radio frequency.
    void chipTakenForTv();

    // Tests: make the device disappear or come back.
    void setDeviceRemoved(bool removed);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<int32_t> chipFrequency_{0};
};

}  // namespace efir::sim
