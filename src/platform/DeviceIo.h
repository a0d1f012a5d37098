#pragma once
// The operating-system calls under a device request: events, the request itself (which may
// complete at once, fail, or stay pending), the wait for an overlapped result, the last error.

#include <cstdint>
#include <span>

#include "platform/CaptureFilter.h"

namespace efir {

constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t ERROR_GEN_FAILURE = 31;
constexpr uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr uint32_t ERROR_IO_INCOMPLETE = 996;
constexpr uint32_t ERROR_IO_PENDING = 997;

struct Overlapped {
    uint64_t internal = 0;
    uint64_t internalHigh = 0;
    uint64_t offset = 0;
    DeviceHandle hEvent = 0;
};

class DeviceIo {
  public:
    virtual ~DeviceIo() = default;
    // 0 when no event can be created (the reason is the last error).
    virtual DeviceHandle createEvent(bool manualReset, bool initialState) = 0;
    virtual bool closeHandle(DeviceHandle handle) = 0;
    // false with the last error ERROR_IO_PENDING when the request stays pending.
    virtual bool deviceIoControl(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                                 std::span<uint8_t> out, uint32_t* bytesReturned,
                                 Overlapped* overlapped) = 0;
    virtual bool getOverlappedResult(DeviceHandle device, Overlapped* overlapped,
                                     uint32_t* bytesTransferred, bool wait) = 0;
    virtual uint32_t getLastError() = 0;

    // The radio logic says which frequency (10 kHz units) the transactions that follow
    // program, so that a card which tunes by frequency need not take the chip's coarser step.
    // May do nothing: the bytes alone still program the chip.
    virtual void radioFrequencyFollows(int32_t) {}
};

}  // namespace efir
