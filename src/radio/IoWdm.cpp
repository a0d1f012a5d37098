/*
 * Writes to an I2C bus as a series of driver requests, each finished before the next is sent.
 * WriteI2C checks the count and orders the bus events, sendI2cRequest packs one event into a
 * property request, and SyncDeviceControl makes the overlapped call block.
 */
#include "radio/IoWdm.h"

namespace efir {

namespace {

// A failed call always yields a failure code, even when the last error was left at 0.
HRESULT failureFrom(uint32_t lastError) {
    const HRESULT hr = HRESULT_FROM_WIN32(lastError);
    return hr == 0 ? E_FAIL : hr;
}

bool sendI2cRequest(DeviceIo& io, DeviceHandle device, uint32_t command, uint8_t busByte) {
    I2cRequest request;
    fillI2cRequest(request, command, busByte);
    uint32_t bytesReturned = 0;
    return SyncDeviceControl(io, device, IOCTL_KS_PROPERTY, request.bytes, request.bytes,
                             &bytesReturned) >= 0;
}

}  // namespace

HRESULT SyncDeviceControl(DeviceIo& io, DeviceHandle device, uint32_t code,
                          std::span<const uint8_t> in, std::span<uint8_t> out,
                          uint32_t* bytesReturned) {
    Overlapped overlapped{};
    overlapped.hEvent = io.createEvent(true, false);
    if (overlapped.hEvent == 0) return failureFrom(io.getLastError());

    HRESULT result = 0;
    if (!io.deviceIoControl(device, code, in, out, bytesReturned, &overlapped)) {
        result = failureFrom(io.getLastError());
        // Pending means the driver has accepted the request and still uses overlapped, which lives
        // on this stack frame, so the function must wait here before it returns.
        if (result == HRESULT_FROM_WIN32(ERROR_IO_PENDING)) {
            result = io.getOverlappedResult(device, &overlapped, bytesReturned, true)
                         ? 0
                         : failureFrom(io.getLastError());
        }
    }
    io.closeHandle(overlapped.hEvent);
    return result;
}

bool WriteI2C(DeviceIo& io, DeviceHandle device, uint8_t address, std::span<const uint8_t> data,
              int32_t count) {
    // The negative test comes first, as the cast would turn -1 into a huge size. A count of 4
    // makes seven requests; 0 still sends start, address and stop.
    if (count < 0 || static_cast<std::size_t>(count) > data.size()) return false;
    if (!sendI2cRequest(io, device, I2cStart, 0)) return false;
    if (!sendI2cRequest(io, device, I2cWriteByte, address)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!sendI2cRequest(io, device, I2cWriteByte, data[i])) return false;
    return sendI2cRequest(io, device, I2cStop, 0);
}

}  // namespace efir
