#include "controls/FrameScaler.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "controls/VectorKernels.h"

namespace efir {
namespace {

constexpr int kWeightOne = 128;
constexpr int kGroup = 8;       // output pixels an AVX2 step makes
constexpr int kWideGroup = 16;  // and an AVX-512 one
// A group whose sources span at most this many vectors of pixels is picked out of them by
// permutes instead of gathers, which cost several times more; 3 covers shrinking to a third.
constexpr int kWindowRegisters = 3;      // pickFromWindow is made for 1 to 3
constexpr int kWideWindowRegisters = 4;  // pickFromWideWindow for 1 to 4
constexpr size_t kBlendedSpare = 32;     // 16-bit channels, for the rows' 64-byte start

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

// For each group of 8 columns: the window of 1 to 3 vectors of 8 source pixels that holds its
// sources, and one pixel on, their right neighbours; 0 registers where none does. Near the right
// edge the window starts early, so its loads stay inside the row.
void findWindows(const std::vector<int32_t>& columns, int srcWidth, std::vector<int32_t>& starts,
                 std::vector<uint8_t>& registers) {
    for (size_t g = 0; g < starts.size(); ++g) {
        const int first = columns[g * kGroup], last = columns[g * kGroup + kGroup - 1];
        starts[g] = 0;
        registers[g] = 0;
        for (int r = 1; r <= kWindowRegisters; ++r) {
            const int start = std::min(first, srcWidth - 1 - r * kGroup);
            if (start >= 0 && last - start < r * kGroup) {
                starts[g] = start;
                registers[g] = static_cast<uint8_t>(r);
                break;
            }
        }
    }
}

// Whether every group of 8 columns has each half (4 columns) take its sources and their right
// neighbours from 4 source pixels in a row, as when enlarging 1.5 times across or more.
// If so, per group three numbers: where each half's 4 pixels start, and where in `shuffles` the
// group's pair of byte shuffles lies that picks the pairs a, b out of them, as blendAcrossAvx2
// lays them out (the first shuffle columns 0 1 | 4 5, the second 2 3 | 6 7, a 128-bit half
// each). A shuffle depends only on where a half's columns fall among its 4 pixels, so groups
// share a handful of pairs (ten from 704 to 1920 columns): kept once each they stay in the
// first-level cache, where 64 bytes a group cost about 5 % of the one pass to full screen.
bool findLanes(const std::vector<int32_t>& columns, int srcWidth, std::vector<int32_t>& groups,
               std::vector<uint8_t>& shuffles) {
    shuffles.clear();
    if (srcWidth < 4) return false;
    for (size_t g = 0; g < groups.size() / 3; ++g) {
        std::array<uint8_t, 64> pair{};
        for (int half = 0; half < 2; ++half) {
            const int* column = &columns[g * kGroup + half * 4];
            const int start = std::min(column[0], srcWidth - 4);
            if (column[3] + 1 - start >= 4) return false;
            groups[g * 3 + half] = start;
            for (int j = 0; j < 4; ++j)
                for (int ch = 0; ch < 4; ++ch)
                    for (int k = 0; k < 2; ++k)
                        pair[(j / 2) * 32 + half * 16 + (j % 2) * 8 + ch * 2 + k] =
                            static_cast<uint8_t>(4 * (column[j] + k - start) + ch);
        }
        size_t at = 0;
        while (at < shuffles.size() && !std::equal(pair.begin(), pair.end(), &shuffles[at]))
            at += pair.size();
        if (at == shuffles.size()) shuffles.insert(shuffles.end(), pair.begin(), pair.end());
        groups[g * 3 + 2] = static_cast<int32_t>(at);
    }
    return true;
}

// For each group of 16 columns: the window of 1 to 4 vectors of 16 source pixels that holds its
// sources and their right neighbours, inside the row; 0 registers where none does. It starts on a
// multiple of 16 pixels where it can: the AVX-512 converter has just written the row 16 pixels a
// store, and a load that matches a store takes its data straight from it, where one that spans
// two waits until both have reached the cache, behind every streamed store of the picture before
// them.
void findWideWindows(const std::vector<int32_t>& columns, int srcWidth,
                     std::vector<int32_t>& starts, std::vector<uint8_t>& registers) {
    for (size_t g = 0; g < starts.size(); ++g) {
        const int first = columns[g * kWideGroup], last = columns[g * kWideGroup + kWideGroup - 1];
        starts[g] = 0;
        registers[g] = 0;
        for (const bool aligned : {true, false})
            for (int r = 1; r <= kWideWindowRegisters && registers[g] == 0; ++r) {
                const int start = aligned ? first - first % kWideGroup
                                          : std::min(first, srcWidth - r * kWideGroup);
                if (start >= 0 && start + r * kWideGroup <= srcWidth &&
                    last + 1 - start < r * kWideGroup) {
                    starts[g] = start;
                    registers[g] = static_cast<uint8_t>(r);
                }
            }
    }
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

// The same when every group takes its pairs from two times 4 source pixels (findLanes): one
// in-lane byte shuffle picks each half's pairs, where the window takes two cross-lane permutes
// and two unpacks: a third less time when enlarging to full screen.
EFIR_TARGET_AVX2 void blendAcrossLanesAvx2(const uint32_t* src, const uint32_t* weights,
                                           const int32_t* lanes, const uint8_t* shuffles,
                                           int groups, uint16_t* out) {
    const __m256i sign = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i bias = _mm256_set1_epi16(kWeightOne * 128 + 64);  // as in blendAcrossAvx2
#pragma GCC unroll 2
    for (int g = 0; g < groups; ++g) {
        const int x = g * kGroup;
        const int32_t* lane = lanes + 3 * g;
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + lane[0]));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + lane[1]));
        const __m256i pixels =
            _mm256_xor_si256(_mm256_inserti128_si256(_mm256_castsi128_si256(left), right, 1), sign);
        const auto* shuffle = reinterpret_cast<const __m256i*>(shuffles + lane[2]);
        const __m256i low = _mm256_shuffle_epi8(pixels, _mm256_loadu_si256(shuffle));
        const __m256i high = _mm256_shuffle_epi8(pixels, _mm256_loadu_si256(shuffle + 1));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + x));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + x * 4),
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi32(w, w), low), bias));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + x * 4 + 16),
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi32(w, w), high), bias));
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

// The AVX-512 kernel: the same arithmetic 16 columns a step. Some plain intrinsics are taken in
// their masked form with every lane on: the plain ones draw a false uninitialised warning from
// GCC 12.
constexpr __mmask16 kAllLanes = 0xFFFF;

// The pairs a, b each of 16 columns blends, from a window of Registers vectors of 16 source
// pixels that starts at `from`; `lane` holds the columns' places in the window, and b is the pixel
// after a.
template <int Registers>
EFIR_INLINE_AVX512BW void pickFromWideWindow(const uint32_t* from, __m512i lane, __m512i& a,
                                             __m512i& b) {
    const __m512i next = _mm512_add_epi32(lane, _mm512_set1_epi32(1));
    const __m512i first = _mm512_loadu_si512(from);
    if constexpr (Registers == 1) {
        a = _mm512_maskz_permutexvar_epi32(kAllLanes, lane, first);
        b = _mm512_maskz_permutexvar_epi32(kAllLanes, next, first);
    } else {
        // Each permute picks from two vectors by an index's low 5 bits; the compare then says
        // which pair holds it.
        const __m512i second = _mm512_loadu_si512(from + 16);
        a = _mm512_permutex2var_epi32(first, lane, second);
        b = _mm512_permutex2var_epi32(first, next, second);
        if constexpr (Registers > 2) {
            const __m512i third = _mm512_loadu_si512(from + 32);
            const __m512i fourth = Registers == 4 ? _mm512_loadu_si512(from + 48) : third;
            const __m512i beyond = _mm512_set1_epi32(2 * kWideGroup - 1);
            a = _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(lane, beyond), a,
                                        _mm512_permutex2var_epi32(third, lane, fourth));
            b = _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(next, beyond), b,
                                        _mm512_permutex2var_epi32(third, next, fourth));
        }
    }
}

// Whole groups of 16 columns, laid out as blendAcrossAvx2's with each 128-bit quarter holding
// two pixels: 0 1 4 5 8 9 12 13 2 3 6 7 10 11 14 15.
EFIR_TARGET_AVX512BW void blendAcrossAvx512(const uint32_t* src, const int32_t* columns,
                                            const uint32_t* weights, const int32_t* windowStart,
                                            const uint8_t* windowRegisters, int groups,
                                            uint16_t* out) {
    const __m512i sign = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i bias = _mm512_set1_epi16(kWeightOne * 128 + 64);  // as in blendAcrossAvx2
    for (int g = 0; g < groups; ++g) {
        const int x = g * kWideGroup;
        const __m512i index = _mm512_loadu_si512(columns + x);
        const int start = windowStart[g];
        const __m512i lane = _mm512_sub_epi32(index, _mm512_set1_epi32(start));
        __m512i a, b;
        switch (windowRegisters[g]) {
            case 1:
                pickFromWideWindow<1>(src + start, lane, a, b);
                break;
            case 2:
                pickFromWideWindow<2>(src + start, lane, a, b);
                break;
            case 3:
                pickFromWideWindow<3>(src + start, lane, a, b);
                break;
            case 4:
                pickFromWideWindow<4>(src + start, lane, a, b);
                break;
            default:
                a = _mm512_mask_i32gather_epi32(index, kAllLanes, index, src, 4);
                b = _mm512_mask_i32gather_epi32(index, kAllLanes, index, src + 1, 4);
        }
        const __m512i w = _mm512_loadu_si512(weights + x);
        const __m512i low = _mm512_xor_si512(_mm512_unpacklo_epi8(a, b), sign);
        const __m512i high = _mm512_xor_si512(_mm512_unpackhi_epi8(a, b), sign);
        _mm512_storeu_si512(
            out + x * 4,
            _mm512_add_epi16(
                _mm512_maddubs_epi16(_mm512_maskz_unpacklo_epi32(kAllLanes, w, w), low), bias));
        _mm512_storeu_si512(
            out + x * 4 + 32,
            _mm512_add_epi16(
                _mm512_maddubs_epi16(_mm512_maskz_unpackhi_epi32(kAllLanes, w, w), high), bias));
    }
}

// 32 channels of an output row, finished to 0..255, as blendDown16.
EFIR_INLINE_AVX512BW __m512i blendDown32(const uint16_t* upper, const uint16_t* lower,
                                         __m512i weight) {
    const __m512i h0 = _mm512_loadu_si512(upper);
    const __m512i h1 = _mm512_loadu_si512(lower);
    const __m512i v = _mm512_add_epi16(h0, _mm512_mulhrs_epi16(_mm512_sub_epi16(h1, h0), weight));
    return _mm512_srli_epi16(v, 7);
}

// Output pixels 16g .. 16g + 15 in order.
EFIR_INLINE_AVX512BW __m512i blendDownWideGroup(const uint16_t* upper, const uint16_t* lower,
                                                __m512i weight, int g) {
    const int at = g * kWideGroup * 4;
    return _mm512_packus_epi16(blendDown32(upper + at, lower + at, weight),
                               blendDown32(upper + at + 32, lower + at + 32, weight));
}

EFIR_INLINE_AVX512BW __mmask16 firstLanes(int count) {
    return static_cast<__mmask16>((1u << count) - 1);
}

// The first `count` pixels of v (fewer than 16, within one 64-byte line) to dst, past the cache
// as well, in the largest aligned pieces. An ordinary store there would first read the line from
// memory and hold up the stores behind it, once or twice a line (a row's end and the next one's
// start share a line when the row is not a multiple of 64 bytes): a tenth of a full-screen
// picture's time. Streamed, the pieces of a line meet in a write-combining buffer.
EFIR_INLINE_AVX512BW void streamFew(uint32_t* dst, int count, __m512i v) {
    alignas(64) uint32_t lanes[kWideGroup];
    _mm512_store_si512(lanes, v);
    const uint32_t* from = lanes;
    while (count > 0) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(dst);
        int piece = 1;
        if (count >= 8 && at % 32 == 0) {
            piece = 8;
            _mm256_stream_si256(reinterpret_cast<__m256i*>(dst),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
        } else if (count >= 4 && at % 16 == 0) {
            piece = 4;
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        } else if (count >= 2 && at % 8 == 0) {
            piece = 2;
            long long pair;
            std::memcpy(&pair, from, sizeof pair);
            _mm_stream_si64(reinterpret_cast<long long*>(dst), pair);
        } else {
            _mm_stream_si32(reinterpret_cast<int*>(dst), static_cast<int>(*from));
        }
        dst += piece;
        from += piece;
        count -= piece;
    }
}

// The first `count` pixels of v to dst, 64-byte aligned: streamed past the cache, or stored.
template <bool Streaming>
EFIR_INLINE_AVX512BW void putPixels(uint32_t* dst, int count, __m512i v) {
    if (count >= kWideGroup) {
        if constexpr (Streaming)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(dst), v);
        else
            _mm512_store_si512(dst, v);
    } else if (count > 0) {
        if constexpr (Streaming)
            streamFew(dst, count, v);
        else
            _mm512_mask_storeu_epi32(dst, firstLanes(count), v);
    }
}

// A whole line of `width` pixels, each store 64-byte aligned (one across two lines costs as much
// as two, and a streamed one must be): a line that starts `head` pixels before a 64-byte boundary
// gets its first head pixels, then vectors each made of the last 16 - head pixels of one group and
// the first head of the next, then what is left at its end. Lanes past the line are not stored.
template <bool Streaming>
EFIR_TARGET_AVX512BW void blendDownAvx512(const uint16_t* upper, const uint16_t* lower, int wy,
                                          int width, uint32_t* dst) {
    const __m512i weight = _mm512_set1_epi16(static_cast<int16_t>(wy << 8));
    const int groups = (width + kWideGroup - 1) / kWideGroup;
    const int head = static_cast<int>((64 - reinterpret_cast<uintptr_t>(dst) % 64) % 64 / 4);
    if (head == 0) {
        for (int g = 0; g < groups; ++g)
            putPixels<Streaming>(dst + g * kWideGroup, width - g * kWideGroup,
                                 blendDownWideGroup(upper, lower, weight, g));
        return;
    }
    // Lane j takes pixel j + head of one group, or (index 16 up) pixel j + head - 16 of the next.
    const __m512i rotate =
        _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm512_set1_epi32(head));
    __m512i previous = blendDownWideGroup(upper, lower, weight, 0);
    if constexpr (Streaming)
        streamFew(dst, std::min(head, width), previous);
    else
        _mm512_mask_storeu_epi32(dst, firstLanes(std::min(head, width)), previous);
    for (int g = 1; g < groups; ++g) {
        const __m512i current = blendDownWideGroup(upper, lower, weight, g);
        const int at = head + (g - 1) * kWideGroup;
        putPixels<Streaming>(dst + at, width - at,
                             _mm512_permutex2var_epi32(previous, rotate, current));
        previous = current;
    }
    const int at = head + (groups - 1) * kWideGroup;
    putPixels<Streaming>(dst + at, width - at,
                         _mm512_permutex2var_epi32(previous, rotate, previous));
}

#endif

}  // namespace

bool FrameScaler::kernelAvailable(Kernel kernel) {
    switch (kernel) {
        case Kernel::Fastest:
        case Kernel::Portable:
            return true;
        case Kernel::Avx512:
            return processorHasAvx512Bw();
        case Kernel::Avx2:
            return processorHasAvx2();
    }
    return false;
}

namespace {

FrameScaler::Kernel chosenKernel(FrameScaler::Kernel wanted) {
    using Kernel = FrameScaler::Kernel;
    if (wanted == Kernel::Fastest) {
        for (Kernel k : {Kernel::Avx512, Kernel::Avx2})
            if (FrameScaler::kernelAvailable(k)) return k;
        return Kernel::Portable;
    }
    return FrameScaler::kernelAvailable(wanted) ? wanted : Kernel::Portable;
}

}  // namespace

FrameScaler::FrameScaler(Kernel kernel) : kernel_(chosenKernel(kernel)) {}

void FrameScaler::rebuildTables(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;

    const int paddedWidth = (dstWidth + kWideGroup - 1) / kWideGroup * kWideGroup;
    columns_.resize(paddedWidth);
    columnWeights_.resize(paddedWidth);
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
    std::fill(columns_.begin() + dstWidth, columns_.end(), columns_[dstWidth - 1]);
    std::fill(columnWeights_.begin() + dstWidth, columnWeights_.end(),
              columnWeights_[dstWidth - 1]);
    windowStart_.resize(dstWidth / kGroup);
    windowRegisters_.resize(dstWidth / kGroup);
    findWindows(columns_, srcWidth, windowStart_, windowRegisters_);
    lanes_.resize(dstWidth / kGroup * 3);
    byLanes_ = findLanes(columns_, srcWidth, lanes_, laneShuffles_);
    wideWindowStart_.resize(paddedWidth / kWideGroup);
    wideWindowRegisters_.resize(paddedWidth / kWideGroup);
    findWideWindows(columns_, srcWidth, wideWindowStart_, wideWindowRegisters_);

    rows_.resize(dstHeight);
    rowWeights_.resize(dstHeight);
    for (int y = 0; y < dstHeight; ++y) {
        const int64_t position = samplePosition(y, srcHeight, dstHeight);
        rows_[y] = static_cast<int>(position / kWeightOne);
        rowWeights_[y] = static_cast<uint8_t>(position % kWeightOne);
    }
    blended_.assign(static_cast<size_t>(paddedWidth) * 4 * 2 + kBlendedSpare, 0);
    blendedStart_ = (64 - reinterpret_cast<uintptr_t>(blended_.data()) % 64) % 64 / 2;
}

uint16_t* FrameScaler::blendedSlot(int slot) {
    // After a copy of the scaler the rows may lie off the boundary: slower, but just as right.
    const size_t length = (blended_.size() - kBlendedSpare) / 2;
    return blended_.data() + blendedStart_ + static_cast<size_t>(slot) * length;
}

const uint16_t* FrameScaler::blendedRow(const SourceRow& sourceRow, int row, int keep) {
    for (int k = 0; k < 2; ++k)
        if (blendedSource_[k] == row) return blendedSlot(k);
    const int slot = blendedSource_[0] == keep ? 1 : 0;
    uint16_t* out = blendedSlot(slot);
    const uint32_t* line = sourceRow(row);
    int done = 0;
#ifdef EFIR_VECTOR_KERNEL
    // A one-pixel-wide source has no right neighbour for the vector loads.
    if (kernel_ == Kernel::Avx512 && srcWidth_ > 1) {
        blendAcrossAvx512(line, columns_.data(), columnWeights_.data(), wideWindowStart_.data(),
                          wideWindowRegisters_.data(), static_cast<int>(wideWindowStart_.size()),
                          out);
        done = dstWidth_;
    } else if (kernel_ == Kernel::Avx2 && srcWidth_ > 1) {
        const int groups = dstWidth_ / kGroup;
        if (byLanes_)
            blendAcrossLanesAvx2(line, columnWeights_.data(), lanes_.data(), laneShuffles_.data(),
                                 groups, out);
        else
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
    const bool wide = kernel_ == Kernel::Avx512 && srcWidth_ > 1;
    const bool vector = wide || (kernel_ == Kernel::Avx2 && srcWidth_ > 1);
#endif
    for (int y = 0; y < dstHeight; ++y) {
        const int top = rows_[y], wy = rowWeights_[y];
        const int bottom = wy == 0 ? top : std::min(top + 1, srcHeight - 1);
        const uint16_t* upper = blendedRow(sourceRow, top, bottom);
        const uint16_t* lower = blendedRow(sourceRow, bottom, top);
        uint32_t* out = dst + static_cast<size_t>(y) * dstStride;
        int done = 0;
#ifdef EFIR_VECTOR_KERNEL
        if (wide) {
            if (stores == Stores::Streaming)
                blendDownAvx512<true>(upper, lower, wy, dstWidth, out);
            else
                blendDownAvx512<false>(upper, lower, wy, dstWidth, out);
            done = dstWidth;
        } else if (vector) {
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
