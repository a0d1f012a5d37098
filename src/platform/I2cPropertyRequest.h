#pragma once
// The capture driver's I2C property: the 120-byte request that carries one bus event (start,
// one byte, stop), how a driver checks it, and the result codes of a device request.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace efir {

using HRESULT = int32_t;

constexpr uint32_t IOCTL_KS_PROPERTY = 0x002F0003;

// Commands of the driver's I2C property.
constexpr uint32_t I2cStart = 0x1100000B;
constexpr uint32_t I2cWriteByte = 0x1100000E;
constexpr uint32_t I2cStop = 0x1100000C;

// {C44A1A10-0A37-11D2-8328-006097BA83AB} in GUID memory layout.
constexpr std::array<uint8_t, 16> I2cPropertySet{0x10, 0x1A, 0x4A, 0xC4, 0x37, 0x0A, 0xD2, 0x11,
                                                 0x83, 0x28, 0x00, 0x60, 0x97, 0xBA, 0x83, 0xAB};
constexpr uint32_t kI2cPropertyId = 4;
constexpr uint32_t kKsPropertyTypeSet = 2;

// Layout of the 120-byte request: property header, then the driver's payload.
constexpr std::size_t kI2cRequestSize = 120;
constexpr std::size_t kI2cIdOffset = 16;
constexpr std::size_t kI2cFlagsOffset = 20;
constexpr std::size_t kI2cCommandOffset = 24;
constexpr std::size_t kI2cBusByteOffset = 50;

// The address byte of the card's tuner chip (7-bit address 0x61, write).
constexpr uint8_t kTunerChipAddress = 0xC2;

constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);

constexpr HRESULT HRESULT_FROM_WIN32(uint32_t e) {
    return e == 0 ? 0 : static_cast<HRESULT>((e & 0xFFFF) | 0x80070000);
}

struct I2cRequest {
    std::array<uint8_t, kI2cRequestSize> bytes{};
};

// Zeroes the request and fills it for one bus event; busByte is carried by I2cWriteByte only.
void fillI2cRequest(I2cRequest& request, uint32_t command, uint8_t busByte = 0);

// How a driver takes one request: 0 when it is a well-formed I2C request of this property set,
// else the Win32 error that refuses it (a wrong control code, buffer length, property set, id,
// flags or command).
uint32_t checkI2cRequest(uint32_t code, std::span<const uint8_t> in, std::span<const uint8_t> out);
// The command of a request that passed the check.
uint32_t i2cRequestCommand(std::span<const uint8_t> request);

}  // namespace efir
