#pragma once
// Bilinear scaling of a picture of 32-bit pixels 0xFFRRGGBB to any size, for the video window.
//
// Sampling is aligned on pixel centres: output column x reads the source at
// (x + 0.5) * srcWidth / dstWidth - 0.5, held within the picture, and likewise for rows. The
// arithmetic, which every kernel shares so that all give identical pixels: a sample position is
// rounded to 1/128 of a pixel; a row is first blended across, h = (128 - wx) * a + wx * b per
// channel, then two such rows are blended down, v = h0 + round((h1 - h0) * wy / 128), and the
// channel is (v + 64) >> 7. Each channel thus lies within two code values of the exact bilinear
// result, the corners of an enlarged picture are the source's corners, and a flat area stays
// exactly flat.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace efir {

class FrameScaler {
  public:
    // Fastest takes AVX-512 (BW) when the processor has it, else AVX2, else the portable kernel.
    // Naming a kernel forces it, so each can be measured and tested on one machine; one the
    // processor lacks falls back to Portable.
    enum class Kernel { Fastest, Avx512, Avx2, Portable };
    static bool kernelAvailable(Kernel kernel);

    explicit FrameScaler(Kernel kernel = Kernel::Fastest);
    // The kernel in use, never Fastest.
    Kernel kernel() const { return kernel_; }

    // How the vector kernels write the picture. Streaming sends each line past the cache
    // (non-temporal stores) and ends with a store fence: for a picture too big to stay in the
    // cache that something else reads next. AVX-512 streams the whole line; AVX2 its 32-byte-
    // aligned parts, the rest with ordinary stores. The portable kernel always writes through the
    // cache.
    enum class Stores { Cached, Streaming };

    // Fills dstWidth x dstHeight pixels, dstStride pixels apart line by line, from srcWidth x
    // srcHeight pixels, srcStride apart. Every size must be at least 1. The sampling tables are
    // kept for the next call and built again only when a size changes.
    void scale(const uint32_t* src, int srcWidth, int srcHeight, int srcStride, uint32_t* dst,
               int dstWidth, int dstHeight, int dstStride);

    // The same from a source made a row at a time: sourceRow(y) returns row y's srcWidth pixels,
    // which need to last only until the next call. Rows are asked for in rising order, each at
    // most once a picture.
    using SourceRow = std::function<const uint32_t*(int row)>;
    void scale(const SourceRow& sourceRow, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth,
               int dstHeight, int dstStride, Stores stores);

  private:
    void rebuildTables(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
    // A source row blended across, 4 channels of 16 bits an output pixel; the two most recent
    // rows are kept, since each serves several output rows when enlarging.
    const uint16_t* blendedRow(const SourceRow& sourceRow, int row, int keep);

    Kernel kernel_;
    int srcWidth_ = 0, srcHeight_ = 0, dstWidth_ = 0, dstHeight_ = 0;
    // Per output column: the left source pixel and the weight pair as bytes
    // 128 - wx, wx, 128 - wx, wx (wx 0..128; the right neighbour is always inside the row). Both
    // go on past the last column to a whole group of 16, repeating it, for the AVX-512 kernel.
    std::vector<int32_t> columns_;
    std::vector<uint32_t> columnWeights_;
    // Per group of 8 output columns: where a window of 1 to 3 vectors of 8 source pixels holding
    // its sources starts, and how many vectors it takes (0: none does, the sources are gathered).
    std::vector<int32_t> windowStart_;
    std::vector<uint8_t> windowRegisters_;
    // When enlarging enough that every group of 8 output columns finds its sources in two times
    // 4 source pixels (byLanes_): per group where each 4 start and where its pair of byte
    // shuffles lies in laneShuffles_, which holds each distinct pair once, 64 bytes a pair.
    bool byLanes_ = false;
    std::vector<int32_t> lanes_;
    std::vector<uint8_t> laneShuffles_;
    // The same for the AVX-512 kernel's groups of 16 columns, the last one perhaps partial: a
    // window of 1 to 4 vectors of 16 pixels, holding each source and its right neighbour.
    std::vector<int32_t> wideWindowStart_;
    std::vector<uint8_t> wideWindowRegisters_;
    // Per output row: the upper source row and wy (0..127); the lower row is the next one, or the
    // same at the bottom edge.
    std::vector<int32_t> rows_;
    std::vector<uint8_t> rowWeights_;
    // The two rows, each as long as the tables (for AVX-512's last group), one after the other
    // from the first 64-byte boundary in blended_: the vector kernels' loads then never straddle
    // two cache lines, which took a fifth of the time of enlarging to full screen.
    uint16_t* blendedSlot(int slot);
    std::vector<uint16_t> blended_;
    size_t blendedStart_ = 0;
    int blendedSource_[2] = {-1, -1};
};

}  // namespace efir
