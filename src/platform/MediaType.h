#pragma once
// Media type records as a capture pin offers them: a video format block with its bitmap header.

#include <cstdint>

namespace efir {

constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kSubtypeYUY2 = fourCC('Y', 'U', 'Y', '2');
constexpr uint32_t kSubtypeUYVY = fourCC('U', 'Y', 'V', 'Y');
constexpr uint32_t kSubtypeRGB24 = fourCC('R', 'G', 'B', '3');

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;   // pixels
    int32_t biHeight = 0;  // pixels
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;  // FourCC
    uint32_t biSizeImage = 0;    // bytes
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    bool operator==(const BitmapInfoHeader&) const = default;
};

struct VideoInfoHeader {
    Rect rcSource;
    Rect rcTarget;
    uint32_t dwBitRate = 0;  // bits per second
    uint32_t dwBitErrorRate = 0;
    int64_t AvgTimePerFrame = 0;  // 100 ns
    BitmapInfoHeader bmiHeader;
    bool operator==(const VideoInfoHeader&) const = default;
};

enum class MajorType { Video, Audio, Vbi };

struct MediaType {
    MajorType majortype = MajorType::Video;
    uint32_t subtype = 0;  // FourCC
    bool bFixedSizeSamples = true;
    bool bTemporalCompression = false;
    uint32_t lSampleSize = 0;  // bytes
    VideoInfoHeader format;
    bool operator==(const MediaType&) const = default;
};

// An uncompressed video type of that size as a capture pin offers it, every field filled in.
MediaType uncompressedVideoType(uint32_t subtype, int32_t width, int32_t height,
                                uint16_t bitsPerPixel, int64_t frameTime /* 100 ns */);

}  // namespace efir
