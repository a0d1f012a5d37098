#pragma once
// The simulated card's I2C bus behind the device-request endpoint. Every request is traced;
// faults can be injected and a request kept pending; each complete write to the tuner chip's
// address goes to the chip model, which works out the frequency it is tuned to.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/I2cRequestEndpoint.h"
#include "platform/sim/SimConfig.h"
#include "platform/sim/SimTrace.h"

namespace efir::sim {

class SimI2cBus : public I2cRequestEndpoint {
  public:
    SimI2cBus(const SimConfig& config, SimTrace& trace);
    ~SimI2cBus() override;

    // The kernel-streaming handles of capture filter instances that exist now.
    void addDeviceHandle(DeviceHandle handle);
    void removeDeviceHandle(DeviceHandle handle);

    // The frequency the tuner chip is tuned to, in 10 kHz units (0 before it was programmed).
    // Safe to read from any thread.
    int32_t chipFrequency() const { return chipFrequency_.load(); }

    // The driver programmed the chip for TV: it no longer holds a radio frequency.
    void chipTakenForTv();

    void radioFrequencyFollows(int32_t frequency) override;
    // Called on the GUI thread, after the request that changed it, with the frequency the
    // radio hears (the one the logic means where the chip's program lands on it).
    void setOnRadioTuned(std::function<void(int32_t)> onTuned);

    // Tests: make the device disappear or come back.
    void setDeviceRemoved(bool removed);

  private:
    uint32_t admit(int request, DeviceHandle device) override;
    bool staysPending(int request) override;
    uint32_t writeByte(DeviceHandle device, uint8_t byte, bool first) override;
    uint32_t stop(DeviceHandle device, std::span<const uint8_t> bytes) override;
    void requestEnded(uint32_t code, uint32_t command, uint8_t busByte, uint32_t error) override;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<int32_t> chipFrequency_{0};
};

}  // namespace efir::sim
