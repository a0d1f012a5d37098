#pragma once
// The device requests of the radio, behind the device-request endpoint: a request is taken
// on the handle of a capture filter that exists now, and only the tuner chip's address may
// be written (another address byte fails its request). Requests never stay pending.
//
// A card with a radio node takes each finished transaction to the chip as the frequency it
// programs and tunes the radio node (see V4l2Radio); a failed tuning fails the stop request.
// Where the radio logic said which frequency it means and the chip's program lands within its
// rounding of it, the node is tuned to that frequency itself: the chip's steps are coarser
// than the node's (31.25 kHz below 90 MHz), and a station 30 kHz off loses its stereo and RDS.
// Otherwise the stop writes the data bytes to the 7-bit address in one write (I2C_SLAVE,
// then write on the bus's i2c-dev node); a write that fails fails the stop request. The
// address is never forced: a bus whose probe found it held by a kernel driver is not tried.
//
// GUI thread.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/I2cRequestEndpoint.h"
#include "platform/TunerChip.h"
#include "platform/v4l2/Kernel.h"
#include "platform/v4l2/V4l2Device.h"
#include "platform/v4l2/V4l2Radio.h"

namespace efir::v4l2 {

class V4l2I2cBus : public I2cRequestEndpoint {
  public:
    // radio: the card's radio node; nullptr: the radio goes through i2c-dev.
    V4l2I2cBus(std::shared_ptr<Kernel> kernel, std::unique_ptr<V4l2Radio> radio);

    // A capture filter's handle, its node and the i2c-dev node of its card's bus (empty: none).
    void addDevice(DeviceHandle handle, std::shared_ptr<V4l2Device> video, std::string busPath);
    void removeDevice(DeviceHandle handle);
    bool hasRadio() const { return radio_ != nullptr; }
    V4l2Radio* radio() { return radio_.get(); }

    // Whether the tuner chip's address can be taken on the bus; the text of the problem, or
    // empty. A bus that fails is not written to afterwards.
    std::string probe(const std::string& busPath);

    // Radio mode is over: the radio node closes and the chip's programming is forgotten, so
    // the next Radio mode tunes its first frequency afresh.
    void endRadio();

    void radioFrequencyFollows(int32_t frequency) override { meant_ = frequency; }

  private:
    struct Device {
        std::shared_ptr<V4l2Device> video;
        std::string busPath;
    };

    uint32_t admit(int request, DeviceHandle device) override;
    uint32_t writeByte(DeviceHandle device, uint8_t byte, bool first) override;
    uint32_t stop(DeviceHandle device, std::span<const uint8_t> bytes) override;
    int tuneRadio(const Device& device, std::span<const uint8_t> data);

    std::shared_ptr<Kernel> kernel_;
    std::unique_ptr<V4l2Radio> radio_;
    TunerChip chip_;
    int32_t tuned_ = 0;  // the radio's frequency (10 kHz units); 0: none yet
    int32_t meant_ = 0;  // the frequency the radio logic last said it programs; 0: none
    std::map<DeviceHandle, Device> devices_;
    std::set<std::string> unreachable_;  // buses whose probe failed
};

}  // namespace efir::v4l2
