#pragma once
// Turns a YUY2 or I420 frame into 32-bit pixels 0xFFRRGGBB (bytes B, G, R, FF in memory), with the
// colour control's picture values applied in the same single pass.
//
// Colour model: BT.601, limited range (Y 16..235, Cb and Cr 16..240). With the neutral values
// (brightness 750, contrast 10000, hue 0, saturation 10000, gamma 1) the result is the plain
// BT.601 conversion. Away from neutral:
//   contrast c (0..20000):    Y' = 16 + (Y - 16) * c / 10000, a gain about black;
//   brightness b (0..10000):  then Y' += (b - 750) * 219 / 10000 (about 2.19 code values an IRE);
//   hue h (-180..180):        (Cb - 128, Cr - 128) turned by h degrees, counter-clockwise with Cb
//                             as the x axis and Cr as the y axis;
//   saturation s (0..20000):  then both chroma differences times s / 10000; colorEnable off
//                             gives a black-and-white picture, as saturation 0 does;
//   gamma g (1..500):         each 8-bit output channel x becomes 255 * (x / 255)^(1 / G) with
//                             G = 1 + (g - 1) / 100, so 1 leaves the picture as it is and higher
//                             values lift the mid-tones while 0 and 255 stay put. Exact (to
//                             the nearest code value) for x below 16 and at x = 16k + 15;
//                             between those, straight pieces, at most two code values off.
// Channels are clamped to 0..255 before gamma, and lie within one code value of the exact
// arithmetic there. Values outside their ranges are held at the nearest end. Sharpness has no
// effect here.
//
// Frame layouts: YUY2 is Y0 U Y1 V for each pair of pixels, stride bytes a line; an odd last pixel
// takes the first half of its pair. I420 is the Y plane (stride bytes a line, height lines), then
// the U plane and then the V plane, each (width + 1) / 2 by (height + 1) / 2 samples with
// (stride + 1) / 2 bytes a line, all packed one after another.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ColorControl.h"
#include "platform/VideoSink.h"

namespace efir {

class FrameConverter {
  public:
    // Fastest takes the best kernel the processor has: 512-bit byte permutes (AVX-512 VBMI), else
    // AVX2, else the portable one. Naming a kernel forces it, so each can be measured and tested
    // on one machine; one the processor lacks falls back to Portable. All give identical pixels.
    enum class Kernel { Fastest, Avx512, Avx2, Portable };
    static bool kernelAvailable(Kernel kernel);

    explicit FrameConverter(Kernel kernel = Kernel::Fastest);
    // The kernel in use, never Fastest.
    Kernel kernel() const { return kernel_; }

    // Rebuilds the tables, only when the values differ from those in use.
    void setColorValues(const ColorValues& values);
    const ColorValues& colorValues() const { return values_; }

    // Writes width x height pixels to out, outStridePixels apart line by line. Returns false, and
    // writes nothing, when the frame's size, stride or data do not describe a whole frame.
    bool convert(const VideoFrame& in, uint32_t* out, int outStridePixels) const;
    // What convert asks of a frame.
    static bool holdsWholePicture(const VideoFrame& in);

    // One line at a time, for a picture made line by line: line `row` of a frame that holds a
    // whole picture, or a YUY2 line of `width` pixels from elsewhere (a deinterlaced one). Each
    // writes the line's pixels to out and nothing beyond them.
    void convertRow(const VideoFrame& in, int row, uint32_t* out) const;
    void convertYuy2Line(const uint8_t* line, int width, uint32_t* out) const;

    // The arithmetic all kernels share, in 16-bit lanes with 4 fractional bits: a channel is
    //   (mulhiU(Y << 8, luma) + lumaBias + mulhi((Cb - 128) << 8, fromCb[ch])
    //                                    + mulhi((Cr - 128) << 8, fromCr[ch])) >> 4,
    // clamped to 0..255 and put through gamma. mulhi keeps the upper 16 bits of the product.
    struct Coefficients {
        uint16_t luma = 0;
        int16_t lumaBias = 0;
        std::array<int16_t, 3> fromCb{};  // red, green, blue
        std::array<int16_t, 3> fromCr{};
    };

  private:
    // The portable kernel carries the red, green and blue sums together in one 64-bit word, one
    // 16-bit field each (blue at bit 0, green at 16, red at 48), offset so that every sum is
    // positive; a pixel then costs one addition, and the output tables clamp and apply gamma in
    // one look-up per channel.
    static constexpr int kGuardBelow = 1024;  // code values below 0 the output tables cover
    static constexpr int kOutputSize = 4096;  // every index a 16-bit field can give

    void rebuildTables();
    // `count` lines, srcStride bytes apart, to out, outStridePixels apart.
    void convertLinesYuy2(const uint8_t* src, size_t srcStride, int width, int count, uint32_t* out,
                          ptrdiff_t outStridePixels) const;
    // Lines first .. first + count - 1 of a frame that holds a whole picture.
    void convertLinesI420(const VideoFrame& in, int first, int count, uint32_t* out,
                          ptrdiff_t outStridePixels) const;
    uint32_t pixel(uint64_t sums) const;

    Kernel kernel_;
    ColorValues values_;
    Coefficients coefficients_;
    std::array<uint8_t, 256> gamma_{};
    bool gammaIsIdentity_ = true;
    std::array<uint64_t, 256> luma_{};  // the luma term in all three fields, with the offset
    std::array<uint64_t, 256> cb_{};    // Cb's share of each channel
    std::array<uint64_t, 256> cr_{};    // Cr's share of each channel
    std::array<uint32_t, kOutputSize> outR_{};  // gamma-corrected red, already in place
    std::array<uint32_t, kOutputSize> outG_{};
    std::array<uint32_t, kOutputSize> outB_{};  // with the alpha byte
};

}  // namespace efir
