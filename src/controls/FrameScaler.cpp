#include "controls/FrameScaler.h"

#include <algorithm>
#include <cstddef>

#include "controls/VectorKernels.h"

namespace efir {
namespace {

constexpr int kWeightOne = 128;
constexpr int kGroup = 8;  // output pixels an AVX2 step makes
// A group whose sources span at most this many vectors of 8 pixels is picked out of them by
// permutes instead of gathers, which cost several times more; 3 covers shrinking to a third.
constexpr int kWindowRegisters = 3;  // pickFromWindow is made for 1 to 3

// Where output pixel `at` of `dstSize` samples the source, in 1/128 of a source pixel, rounded
// and held within the source.
int64_t samplePosition(int at, int srcSize, int dstSize) {
    const int64_t twice = (int64_t{2} * at + 1) * srcSize - dstSize;  // twice the exact position
    if (twice <= 0) return 0;
    const int64_t position = (twice * kWeightOne + dstSize) / (int64_t{2} * dstSize);
    return std::min<int64_t>(position, int64_t{srcSize - 1} * kWeightOne);
}

uint32_t channel(uint32_t pixel, int ch) {
    return (pixel >> (8 * ch)) & 0xFF;
}

// Columns [from, to) of a source row, blended across, in natural order.
void blendAcrossPortable(const uint32_t* src, int srcWidth, const int32_t* columns,
                         const uint32_t* weights, int from, int to, uint16_t* out) {
    const int next = srcWidth > 1 ? 1 : 0;
    for (int x = from; x < to; ++x) {
        const uint32_t a = src[columns[x]], b = src[columns[x] + next];
        const uint32_t wb = (weights[x] >> 8) & 0xFF, wa = kWeightOne - wb;
        for (int ch = 0; ch < 4; ++ch)
            out[x * 4 + ch] = static_cast<uint16_t>(wa * channel(a, ch) + wb * channel(b, ch));
    }
}

// Columns [from, to) of an output row from two blended rows.
void blendDownPortable(const uint16_t* upper, const uint16_t* lower, int wy, int from, int to,
                       uint32_t* dst) {
    for (int x = from; x < to; ++x) {
        uint32_t pixel = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const int h0 = upper[x * 4 + ch], h1 = lower[x * 4 + ch];
            // The rounding of a 16-bit "multiply high with round" (mulhrs), as AVX2 does it.
            const int v = h0 + (((h1 - h0) * (wy << 8) + 0x4000) >> 15);
            pixel |= static_cast<uint32_t>((v + 64) >> 7) << (8 * ch);
        }
        dst[x] = pixel;
    }
}

#ifdef EFIR_VECTOR_KERNEL

// The pairs a, b each of 8 columns blends: a from a window of Registers vectors of 8 source
// pixels that starts at `from`, b from the same window one pixel on. `lane` holds the columns'
// places in the window, 0 .. 8 * Registers - 1.
template <int Registers>
EFIR_TARGET_AVX2 void pickFromWindow(const uint32_t* from, __m256i lane, __m256i& a, __m256i& b) {
    const auto* window = reinterpret_cast<const __m256i*>(from);
    const auto* shifted = reinterpret_cast<const __m256i*>(from + 1);
    // The permute reads only an index's low 3 bits; the compare then says which vector holds it.
    a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(window), lane);
    b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(shifted), lane);
    for (int k = 1; k < Registers; ++k) {
        const __m256i beyond = _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(k * kGroup - 1));
        const __m256i nextA = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(window + k), lane);
        const __m256i nextB = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(shifted + k), lane);
        a = _mm256_blendv_epi8(a, nextA, beyond);
        b = _mm256_blendv_epi8(b, nextB, beyond);
    }
}

// Whole groups of 8 columns. In the row buffer a group's pixels lie in the order
// 0 1 4 5 2 3 6 7, as the byte unpacks leave them; blendDownAvx2's pack puts them back in order.
// Each channel holds h + 64 (see blendDown16).
EFIR_TARGET_AVX2 void blendAcrossAvx2(const uint32_t* src, const int32_t* columns,
                                      const uint32_t* weights, const int32_t* windowStart,
                                      const uint8_t* windowRegisters, int groups, uint16_t* out) {
    const __m256i sign = _mm256_set1_epi8(static_cast<char>(0x80));
    // Undoes the sign flip, and adds the final rounding's 64 once a blended row, not once an
    // output row: blending down keeps it, since it takes the difference of two rows.
    const __m256i bias = _mm256_set1_epi16(kWeightOne * 128 + 64);
    for (int g = 0; g < groups; ++g) {
        const int x = g * kGroup;
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + x));
        const int start = windowStart[g];
        const __m256i lane = _mm256_sub_epi32(index, _mm256_set1_epi32(start));
        __m256i a, b;
        switch (windowRegisters[g]) {
            case 1:
                pickFromWindow<1>(src + start, lane, a, b);
                break;
            case 2:
                pickFromWindow<2>(src + start, lane, a, b);
                break;
            case 3:
                pickFromWindow<3>(src + start, lane, a, b);
                break;
            default:
                a = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src), index, 4);
                b = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src + 1), index, 4);
        }
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + x));
        // Bytes a, b side by side against weights 128 - wx, wx; pixels made signed for maddubs.
        const __m256i low = _mm256_xor_si256(_mm256_unpacklo_epi8(a, b), sign);
        const __m256i high = _mm256_xor_si256(_mm256_unpackhi_epi8(a, b), sign);
        const __m256i blendedLow =
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi32(w, w), low), bias);
        const __m256i blendedHigh =
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi32(w, w), high), bias);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), blendedLow);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4 + 16), blendedHigh);
    }
}

// 16 channels of an output row, finished to 0..255.
EFIR_TARGET_AVX2 __m256i blendDown16(const uint16_t* upper, const uint16_t* lower, __m256i weight) {
    // h0 + 64 + round((h1 - h0) * wy / 128), the rounding's 64 already in the rows.
    const __m256i h0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
    const __m256i h1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
    const __m256i v = _mm256_add_epi16(h0, _mm256_mulhrs_epi16(_mm256_sub_epi16(h1, h0), weight));
    return _mm256_srli_epi16(v, 7);
}

// Output pixels 8g .. 8g + 7 in order.
EFIR_INLINE_AVX2 __m256i blendDownGroup(const uint16_t* upper, const uint16_t* lower,
                                        __m256i weight, int g) {
    const int at = g * kGroup * 4;
    return _mm256_packus_epi16(blendDown16(upper + at, lower + at, weight),
                               blendDown16(upper + at + 16, lower + at + 16, weight));
}

EFIR_TARGET_AVX2 void blendDownAvx2(const uint16_t* upper, const uint16_t* lower, int wy,
                                    int groups, uint32_t* dst) {
    const __m256i weight = _mm256_set1_epi16(static_cast<int16_t>(wy << 8));
    for (int g = 0; g < groups; ++g)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + g * kGroup),
                            blendDownGroup(upper, lower, weight, g));
}

// The same with non-temporal stores, which must be 32-byte aligned. A line that starts `head`
// pixels before a 32-byte boundary gets its first head pixels with an ordinary store, then
// vectors each made of the last 8 - head pixels of one group and the first head of the next,
// and the last group's remaining pixels with an ordinary store again.
EFIR_TARGET_AVX2 void blendDownStreamingAvx2(const uint16_t* upper, const uint16_t* lower, int wy,
                                             int groups, uint32_t* dst) {
    const __m256i weight = _mm256_set1_epi16(static_cast<int16_t>(wy << 8));
    const int head = static_cast<int>((32 - reinterpret_cast<uintptr_t>(dst) % 32) % 32 / 4);
    if (head == 0) {
        for (int g = 0; g < groups; ++g)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + g * kGroup),
                                blendDownGroup(upper, lower, weight, g));
        return;
    }
    if (groups == 0) return;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // The permute reads an index's low 3 bits: lane j takes pixel j + head of its group, or
    // pixel j + head - 8 of the next.
    const __m256i rotate = _mm256_add_epi32(lane, _mm256_set1_epi32(head));
    const __m256i fromNext = _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(kGroup - head - 1));
    const __m256i first = blendDownGroup(upper, lower, weight, 0);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst),
                           _mm256_cmpgt_epi32(_mm256_set1_epi32(head), lane), first);
    __m256i previous = _mm256_permutevar8x32_epi32(first, rotate);
    for (int g = 1; g < groups; ++g) {
        const __m256i current =
            _mm256_permutevar8x32_epi32(blendDownGroup(upper, lower, weight, g), rotate);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + head + (g - 1) * kGroup),
                            _mm256_blendv_epi8(previous, current, fromNext));
        previous = current;
    }
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + head + (groups - 1) * kGroup),
                           _mm256_xor_si256(fromNext, _mm256_set1_epi32(-1)), previous);
}
#endif

}  // namespace

bool FrameScaler::kernelAvailable(Kernel kernel) {
    switch (kernel) {
        case Kernel::Fastest:
        case Kernel::Portable:
            return true;
        case Kernel::Avx2:
            return processorHasAvx2();
    }
    return false;
}

FrameScaler::FrameScaler(Kernel kernel)
    : kernel_(kernel == Kernel::Fastest
                  ? (kernelAvailable(Kernel::Avx2) ? Kernel::Avx2 : Kernel::Portable)
                  : (kernelAvailable(kernel) ? kernel : Kernel::Portable)) {}

void FrameScaler::rebuildTables(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;

    columns_.resize(dstWidth);
    columnWeights_.resize(dstWidth);
    for (int x = 0; x < dstWidth; ++x) {
        const int64_t position = samplePosition(x, srcWidth, dstWidth);
        int column = static_cast<int>(position / kWeightOne);
        uint32_t w = position % kWeightOne;
        // The right edge reads its last pixel as the full weight of the pair before it, so the
        // right neighbour is always inside the row.
        if (column == srcWidth - 1 && srcWidth > 1) {
            column = srcWidth - 2;
            w = kWeightOne;
        }
        columns_[x] = column;
        columnWeights_[x] = ((kWeightOne - w) | w << 8) * 0x10001u;
    }
    windowStart_.assign(dstWidth / kGroup, 0);
    windowRegisters_.assign(dstWidth / kGroup, 0);
    for (size_t g = 0; g < windowStart_.size(); ++g) {
        const int first = columns_[g * kGroup], last = columns_[g * kGroup + kGroup - 1];
        for (int registers = 1; registers <= kWindowRegisters; ++registers) {
            // Near the right edge the window starts early, so its loads stay inside the row.
            const int start = std::min(first, srcWidth - 1 - registers * kGroup);
            if (start >= 0 && last - start < registers * kGroup) {
                windowStart_[g] = start;
                windowRegisters_[g] = static_cast<uint8_t>(registers);
                break;
            }
        }
    }

    rows_.resize(dstHeight);
    rowWeights_.resize(dstHeight);
    for (int y = 0; y < dstHeight; ++y) {
        const int64_t position = samplePosition(y, srcHeight, dstHeight);
        rows_[y] = static_cast<int>(position / kWeightOne);
        rowWeights_[y] = static_cast<uint8_t>(position % kWeightOne);
    }
    for (auto& row : blended_) row.assign(static_cast<size_t>(dstWidth) * 4, 0);
}

const uint16_t* FrameScaler::blendedRow(const SourceRow& sourceRow, int row, int keep) {
    for (int k = 0; k < 2; ++k)
        if (blendedSource_[k] == row) return blended_[k].data();
    const int slot = blendedSource_[0] == keep ? 1 : 0;
    uint16_t* out = blended_[slot].data();
    const uint32_t* line = sourceRow(row);
    int done = 0;
#ifdef EFIR_VECTOR_KERNEL
    // A one-pixel-wide source has no right neighbour for the vector loads.
    if (kernel_ == Kernel::Avx2 && srcWidth_ > 1) {
        const int groups = dstWidth_ / kGroup;
        blendAcrossAvx2(line, columns_.data(), columnWeights_.data(), windowStart_.data(),
                        windowRegisters_.data(), groups, out);
        done = groups * kGroup;
    }
#endif
    blendAcrossPortable(line, srcWidth_, columns_.data(), columnWeights_.data(), done, dstWidth_,
                        out);
    blendedSource_[slot] = row;
    return out;
}

void FrameScaler::scale(const uint32_t* src, int srcWidth, int srcHeight, int srcStride,
                        uint32_t* dst, int dstWidth, int dstHeight, int dstStride) {
    scale([src, srcStride](int row) { return src + static_cast<size_t>(row) * srcStride; },
          srcWidth, srcHeight, dst, dstWidth, dstHeight, dstStride, Stores::Cached);
}

void FrameScaler::scale(const SourceRow& sourceRow, int srcWidth, int srcHeight, uint32_t* dst,
                        int dstWidth, int dstHeight, int dstStride, Stores stores) {
    if (srcWidth != srcWidth_ || srcHeight != srcHeight_ || dstWidth != dstWidth_ ||
        dstHeight != dstHeight_)
        rebuildTables(srcWidth, srcHeight, dstWidth, dstHeight);
    blendedSource_[0] = blendedSource_[1] = -1;  // a new picture
#ifdef EFIR_VECTOR_KERNEL
    const bool vector = kernel_ == Kernel::Avx2 && srcWidth_ > 1;
#endif
    for (int y = 0; y < dstHeight; ++y) {
        const int top = rows_[y], wy = rowWeights_[y];
        const int bottom = wy == 0 ? top : std::min(top + 1, srcHeight - 1);
        const uint16_t* upper = blendedRow(sourceRow, top, bottom);
        const uint16_t* lower = blendedRow(sourceRow, bottom, top);
        uint32_t* out = dst + static_cast<size_t>(y) * dstStride;
        int done = 0;
#ifdef EFIR_VECTOR_KERNEL
        if (vector) {
            const int groups = dstWidth / kGroup;
            if (stores == Stores::Streaming)
                blendDownStreamingAvx2(upper, lower, wy, groups, out);
            else
                blendDownAvx2(upper, lower, wy, groups, out);
            done = groups * kGroup;
        }
#endif
        blendDownPortable(upper, lower, wy, done, dstWidth, out);
    }
#ifdef EFIR_VECTOR_KERNEL
    // Non-temporal stores are weakly ordered: they must all be visible before the picture is
    // handed on.
    if (vector && stores == Stores::Streaming) _mm_sfence();
#else
    (void)stores;
#endif
}

}  // namespace efir
