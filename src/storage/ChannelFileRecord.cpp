/*
 * Converts the channel record to and from its 428-byte image field by field, so struct layout and
 * host byte order never reach the file. Both directions share the offsets below and must cover the
 * same fields, because a load overlays the bytes it read on an encoded record and decodes the mix.
 */
#include "storage/ChannelFileRecord.h"

namespace efir {

namespace {

// The 100 channels take 4 bytes each, so they end at 400; one position byte and three reserved
// bytes bring Frequency to 404, and Saturation ends at 428.
constexpr std::size_t kChannelOffset = 400;
constexpr std::size_t kReservedOffset = 401;
constexpr std::size_t kFrequencyOffset = 404;
constexpr std::size_t kBrightnessOffset = 408;
constexpr std::size_t kContrastOffset = 412;
constexpr std::size_t kGammaOffset = 416;
constexpr std::size_t kHueOffset = 420;
constexpr std::size_t kSaturationOffset = 424;

// Byte shifts keep the file little-endian whatever the host's byte order.
void putInt32(ChannelFileBytes& bytes, std::size_t offset, int32_t value) {
    // Lowest byte first: 8750 (0x222E) is stored as 2E 22 00 00.
    const auto bits = static_cast<uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t getInt32(const ChannelFileBytes& bytes, std::size_t offset) {
    uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits |= uint32_t{bytes[offset + i]} << (8 * i);
    // Restores the sign: four FF bytes give -1.
    return static_cast<int32_t>(bits);
}

}  // namespace

ChannelFileBytes encodeChannelFile(const ChannelFileRecord& record) {
    ChannelFileBytes bytes{};
    for (std::size_t i = 0; i < record.Channels.size(); ++i)
        putInt32(bytes, 4 * i, record.Channels[i]);
    bytes[kChannelOffset] = record.Channel;
    for (std::size_t i = 0; i < record.Reserved.size(); ++i)
        bytes[kReservedOffset + i] = record.Reserved[i];
    putInt32(bytes, kFrequencyOffset, record.Frequency);
    putInt32(bytes, kBrightnessOffset, record.Brightness);
    putInt32(bytes, kContrastOffset, record.Contrast);
    putInt32(bytes, kGammaOffset, record.Gamma);
    putInt32(bytes, kHueOffset, record.Hue);
    putInt32(bytes, kSaturationOffset, record.Saturation);
    return bytes;
}

// No value is range-checked: Channel can come out as 0 to 255 and channel numbers can be negative,
// so users of the record must check them.
ChannelFileRecord decodeChannelFile(const ChannelFileBytes& bytes) {
    ChannelFileRecord record;
    for (std::size_t i = 0; i < record.Channels.size(); ++i)
        record.Channels[i] = getInt32(bytes, 4 * i);
    record.Channel = bytes[kChannelOffset];
    for (std::size_t i = 0; i < record.Reserved.size(); ++i)
        record.Reserved[i] = bytes[kReservedOffset + i];
    record.Frequency = getInt32(bytes, kFrequencyOffset);
    record.Brightness = getInt32(bytes, kBrightnessOffset);
    record.Contrast = getInt32(bytes, kContrastOffset);
    record.Gamma = getInt32(bytes, kGammaOffset);
    record.Hue = getInt32(bytes, kHueOffset);
    record.Saturation = getInt32(bytes, kSaturationOffset);
    return record;
}

}  // namespace efir
