#pragma once
// The 428-byte record of CH.dat, all integers little-endian.

#include <array>
#include <cstddef>
#include <cstdint>

namespace efir {

struct ChannelFileRecord {
    std::array<int32_t, 100> Channels{};  // tuner channel numbers at positions 1..100
    uint8_t Channel = 0;                  // current position, 0 when none was set
    std::array<uint8_t, 3> Reserved{};    // never set: written back as read
    int32_t Frequency = 0;                // 10 kHz units
    int32_t Brightness = 0;
    int32_t Contrast = 0;
    int32_t Gamma = 0;
    int32_t Hue = 0;
    int32_t Saturation = 0;
    bool operator==(const ChannelFileRecord&) const = default;
};

constexpr std::size_t kChannelFileSize = 428;
using ChannelFileBytes = std::array<uint8_t, kChannelFileSize>;

ChannelFileBytes encodeChannelFile(const ChannelFileRecord& record);
ChannelFileRecord decodeChannelFile(const ChannelFileBytes& bytes);

}  // namespace efir
