#pragma once
// The device-request endpoint of a card's I2C bus, as the capture driver runs it: events,
// overlapped records (a request may stay pending until it is waited for), the last error, the
// check of every I2C property request, and the transaction collected from its start to its
// stop. A bus backend supplies only what happens on its bus: which handles it takes, each byte
// put on the bus, and the finished transaction.
//
// Threads: requests come from the GUI thread; openEvents and requestCount may be read from any
// thread. The bus steps are called one at a time.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/DeviceIo.h"

namespace efir {

class I2cRequestEndpoint : public DeviceIo {
  public:
    DeviceHandle createEvent(bool manualReset, bool initialState) override;
    bool closeHandle(DeviceHandle handle) override;
    bool deviceIoControl(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                         std::span<uint8_t> out, uint32_t* bytesReturned,
                         Overlapped* overlapped) override;
    bool getOverlappedResult(DeviceHandle device, Overlapped* overlapped,
                             uint32_t* bytesTransferred, bool wait) override;
    uint32_t getLastError() override;

    // Events created and not yet closed (each request must close its own).
    int openEvents() const;
    // Device requests made so far, refused ones included.
    int requestCount() const;

  protected:
    // Whether the bus takes request number `request` (counting from 1) on this handle now: 0,
    // else the Win32 error that refuses it before the request itself is looked at.
    virtual uint32_t admit(int request, DeviceHandle device) = 0;
    // Whether a request that passed every check stays pending until it is waited for.
    virtual bool staysPending(int) { return false; }
    // One byte put on the bus; first marks the address byte. A failure ends the transaction.
    virtual uint32_t writeByte(DeviceHandle device, uint8_t byte, bool first) = 0;
    // The stop of a transaction that carried bytes (address first).
    virtual uint32_t stop(DeviceHandle device, std::span<const uint8_t> bytes) = 0;
    // Every request as it ends (a pending one when it is waited for); error 0 on success.
    virtual void requestEnded(uint32_t, uint32_t, uint8_t, uint32_t) {}

  private:
    // A request that passed every check, waiting for its wait.
    struct Pending {
        Overlapped* overlapped;
        DeviceHandle device;
        uint32_t code;
        uint32_t command;
        uint8_t busByte;
    };

    uint32_t check(int request, DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                   std::span<uint8_t> out, const Overlapped* overlapped);
    uint32_t busEvent(DeviceHandle device, uint32_t command, uint8_t busByte);
    bool finish(uint32_t code, uint32_t command, uint8_t busByte, uint32_t error,
                Overlapped* overlapped);

    // Event handles come from a range of their own, away from the filters' handles.
    static constexpr DeviceHandle kFirstEvent = 0x7E000000;

    mutable std::mutex mutex_;
    std::set<DeviceHandle> events_;
    DeviceHandle nextEvent_ = kFirstEvent;
    int requests_ = 0;
    uint32_t lastError_ = 0;
    std::optional<Pending> pending_;
    // Bytes since the start condition (address first); absent while the bus is idle.
    std::optional<std::vector<uint8_t>> transaction_;
};

}  // namespace efir
