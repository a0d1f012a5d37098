/*
 * Fills in a fixed-size video type whose sample size, image size and bit rate all follow from one
 * byte count.
 */
#include "platform/MediaType.h"

namespace efir {

MediaType uncompressedVideoType(uint32_t subtype, int32_t width, int32_t height,
                                uint16_t bitsPerPixel, int64_t frameTime) {
    // Multiplied in 64 bits so the bit count cannot wrap before the division: 720 x 576 at 16 bits
    // gives 829440 bytes.
    const auto imageBytes =
        static_cast<uint32_t>(uint64_t(uint32_t(width)) * uint32_t(height) * bitsPerPixel / 8);
    MediaType type;
    type.majortype = MajorType::Video;
    type.subtype = subtype;
    type.bFixedSizeSamples = true;
    type.bTemporalCompression = false;
    type.lSampleSize = imageBytes;
    VideoInfoHeader& vih = type.format;
    vih.rcSource = {0, 0, width, height};
    vih.rcTarget = {0, 0, width, height};
    // frameTime must not be zero; 829440 bytes every 400000 units give 165888000 bits per second.
    vih.dwBitRate = static_cast<uint32_t>(int64_t{imageBytes} * 8 * 10'000'000 / frameTime);
    vih.AvgTimePerFrame = frameTime;
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biBitCount = bitsPerPixel;
    vih.bmiHeader.biCompression = subtype;
    vih.bmiHeader.biSizeImage = imageBytes;
    return type;
}

}  // namespace efir
