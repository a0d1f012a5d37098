#pragma once
// IO_WDM, lower half: the tuner chip's I2C bus reached through the capture driver's private
// property set, one device request per bus event (start, one byte, stop).

#include <cstdint>
#include <span>

#include "platform/CaptureFilter.h"
#include "platform/DeviceIo.h"
#include "platform/I2cPropertyRequest.h"

namespace efir {

// One overlapped device request, waited for without time-out. 0 on success. A failed call
// whose last error is 0 gives E_FAIL, so a failure is never reported as success.
HRESULT SyncDeviceControl(DeviceIo& io, DeviceHandle device, uint32_t code,
                          std::span<const uint8_t> in, std::span<uint8_t> out,
                          uint32_t* bytesReturned);

// One write transaction: start, address byte, data[0..count-1], stop. Stops at the first
// failed request without sending the rest (not even the stop). A count outside
// 0..data.size() is a caller error: nothing is sent and the result is false.
bool WriteI2C(DeviceIo& io, DeviceHandle device, uint8_t address, std::span<const uint8_t> data,
              int32_t count);

}  // namespace efir
