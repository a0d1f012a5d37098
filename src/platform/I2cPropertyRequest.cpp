/*
 * Writes and checks the fixed-layout request that carries one I2C bus event. The sender fills the
 * header, command and bus byte; the driver side compares the same fields before it acts on the
 * command. Both go through the little-endian helpers, so the layout does not depend on the host's
 * byte order.
 */
#include "platform/I2cPropertyRequest.h"

#include <algorithm>

#include "platform/DeviceIo.h"

namespace efir {

namespace {

// Lowest byte first: 0x1100000B is stored as 0B 00 00 11.
void putLittleEndian(std::span<uint8_t> at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t getLittleEndian(std::span<const uint8_t> at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

}  // namespace

void fillI2cRequest(I2cRequest& request, uint32_t command, uint8_t busByte) {
    std::span<uint8_t> bytes = request.bytes;
    std::ranges::fill(bytes, 0);
    std::ranges::copy(I2cPropertySet, bytes.begin());
    putLittleEndian(bytes.subspan(kI2cIdOffset), kI2cPropertyId);
    putLittleEndian(bytes.subspan(kI2cFlagsOffset), kKsPropertyTypeSet);
    putLittleEndian(bytes.subspan(kI2cCommandOffset), command);
    // For start and stop the byte stays zero, whatever the caller passed.
    if (command == I2cWriteByte) bytes[kI2cBusByteOffset] = busByte;
}

// Needs at least 28 bytes: the command's four start at offset 24.
uint32_t i2cRequestCommand(std::span<const uint8_t> request) {
    return getLittleEndian(request.subspan(kI2cCommandOffset));
}

uint32_t checkI2cRequest(uint32_t code, std::span<const uint8_t> in, std::span<const uint8_t> out) {
    if (code != IOCTL_KS_PROPERTY) return ERROR_NOT_SUPPORTED;
    // Checked before any field is read, since the reads below rely on the full length.
    if (in.size() != kI2cRequestSize || out.size() != kI2cRequestSize)
        return ERROR_INVALID_PARAMETER;
    if (!std::equal(I2cPropertySet.begin(), I2cPropertySet.end(), in.begin()) ||
        getLittleEndian(in.subspan(kI2cIdOffset)) != kI2cPropertyId ||
        getLittleEndian(in.subspan(kI2cFlagsOffset)) != kKsPropertyTypeSet)
        return ERROR_NOT_SUPPORTED;
    const uint32_t command = i2cRequestCommand(in);
    if (command != I2cStart && command != I2cWriteByte && command != I2cStop)
        return ERROR_NOT_SUPPORTED;
    return 0;
}

}  // namespace efir
