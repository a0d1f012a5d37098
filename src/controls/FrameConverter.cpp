#include "controls/FrameConverter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "controls/VectorKernels.h"

namespace efir {
namespace {

// BT.601 limited range.
constexpr double kKr = 0.299;
constexpr double kKb = 0.114;
constexpr double kKg = 1.0 - kKr - kKb;
constexpr double kLumaGain = 255.0 / 219.0;
constexpr double kChromaGain = 255.0 / 224.0;
constexpr double kCrToR = kChromaGain * 2.0 * (1.0 - kKr);
constexpr double kCbToB = kChromaGain * 2.0 * (1.0 - kKb);
constexpr double kCbToG = -kChromaGain * 2.0 * (1.0 - kKb) * kKb / kKg;
constexpr double kCrToG = -kChromaGain * 2.0 * (1.0 - kKr) * kKr / kKg;

constexpr int kFractionBits = 4;
constexpr double kOne = 1 << kFractionBits;

ColorValues heldInRange(ColorValues v) {
    v.brightness = std::clamp(v.brightness, 0, 10000);
    v.contrast = std::clamp(v.contrast, 0, 20000);
    v.hue = std::clamp(v.hue, -180, 180);
    v.saturation = std::clamp(v.saturation, 0, 20000);
    v.gamma = std::clamp(v.gamma, 1, 500);
    return v;
}

// The upper halves of 16 x 16-bit products, as the vector kernel's multiplies give them.
int32_t mulhiUnsigned(uint32_t a, uint32_t b) {
    return static_cast<int32_t>((a * b) >> 16);
}
int32_t mulhi(int32_t a, int32_t b) {
    return (a * b) >> 16;
}

// Where each line of an I420 frame's three planes starts.
class I420Planes {
  public:
    explicit I420Planes(const VideoFrame& in)
        : stride_(in.stride),
          chromaStride_((stride_ + 1) / 2),
          y_(in.bytes()),
          u_(y_ + stride_ * in.height),
          v_(u_ + chromaStride_ * ((static_cast<size_t>(in.height) + 1) / 2)) {}
    const uint8_t* y(int row) const { return y_ + row * stride_; }
    const uint8_t* u(int row) const { return u_ + (row / 2) * chromaStride_; }
    const uint8_t* v(int row) const { return v_ + (row / 2) * chromaStride_; }

  private:
    size_t stride_, chromaStride_;
    const uint8_t *y_, *u_, *v_;
};

// Lines of a YUY2 picture: line i is read from src + i * srcStride and written to
// dst + i * dstStride. A single line from anywhere (a deinterlaced one) is a count of 1.
struct Yuy2Lines {
    const uint8_t* src;
    size_t srcStride;
    uint32_t* dst;
    ptrdiff_t dstStride;
    int width, count;
    const uint8_t* source(int i) const { return src + static_cast<size_t>(i) * srcStride; }
    uint32_t* target(int i) const { return dst + i * dstStride; }
};

// Lines first .. first + count - 1 of an I420 frame, line first + i written to dst + i * dstStride.
struct I420Lines {
    I420Planes planes;
    int first, count, width;
    uint32_t* dst;
    ptrdiff_t dstStride;
    uint32_t* target(int i) const { return dst + i * dstStride; }
};

#ifdef EFIR_VECTOR_KERNEL

constexpr int kPrefetchAhead = 4096;  // bytes, about three lines of a PAL frame

// Chroma lanes alternate Cb, Cr: each 32-bit lane holds a channel's Cb factor low and its Cr
// factor high.
std::array<int32_t, 3> chromaFactorPairs(const FrameConverter::Coefficients& k) {
    std::array<int32_t, 3> pairs{};
    for (int ch = 0; ch < 3; ++ch)
        pairs[ch] =
            static_cast<int32_t>(static_cast<uint16_t>(k.fromCb[ch]) |
                                 static_cast<uint32_t>(static_cast<uint16_t>(k.fromCr[ch])) << 16);
    return pairs;
}

struct VectorConstants {
    __m512i luma, lumaBias, red, green, blue, alpha, chromaMask, chromaSign, gammaLow0, gammaLow1,
        gammaHigh0, gammaHigh1, firstHalves, secondHalves;
};

EFIR_TARGET_AVX512 VectorConstants vectorConstants(const FrameConverter::Coefficients& k,
                                                   const std::array<uint8_t, 256>& gamma) {
    const std::array<int32_t, 3> pairs = chromaFactorPairs(k);
    return {_mm512_set1_epi16(static_cast<int16_t>(k.luma)),
            _mm512_set1_epi16(k.lumaBias),
            _mm512_set1_epi32(pairs[0]),
            _mm512_set1_epi32(pairs[1]),
            _mm512_set1_epi32(pairs[2]),
            _mm512_set1_epi16(255),
            _mm512_set1_epi16(static_cast<int16_t>(0xFF00)),
            _mm512_set1_epi16(static_cast<int16_t>(0x8000)),
            _mm512_loadu_si512(gamma.data()),
            _mm512_loadu_si512(gamma.data() + 64),
            _mm512_loadu_si512(gamma.data() + 128),
            _mm512_loadu_si512(gamma.data() + 192),
            _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11),
            _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15)};
}

EFIR_TARGET_AVX512 __m512i applyGamma(const VectorConstants& c, __m512i bytes) {
    const __m512i low = _mm512_permutex2var_epi8(c.gammaLow0, bytes, c.gammaLow1);
    const __m512i high = _mm512_permutex2var_epi8(c.gammaHigh0, bytes, c.gammaHigh1);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), low, high);
}

// One channel's chroma share: both lanes of a pair get Cb's and Cr's products added together.
EFIR_TARGET_AVX512 __m512i chromaShare(__m512i chroma, __m512i factors) {
    const __m512i products = _mm512_mulhi_epi16(chroma, factors);
    // The zero-masked rotate: the plain one draws a false uninitialised warning from GCC 12.
    return _mm512_add_epi16(products, _mm512_maskz_rol_epi32(0xFFFF, products, 16));
}

// 32 pixels: lumaHigh holds Y << 8 per pixel, chroma (C - 128) << 8 alternating Cb and Cr.
EFIR_TARGET_AVX512 void vectorPixels(const VectorConstants& c, __m512i lumaHigh, __m512i chroma,
                                     uint32_t* dst) {
    const __m512i luma = _mm512_add_epi16(_mm512_mulhi_epu16(lumaHigh, c.luma), c.lumaBias);
    const __m512i r = _mm512_srai_epi16(_mm512_add_epi16(luma, chromaShare(chroma, c.red)), 4);
    const __m512i g = _mm512_srai_epi16(_mm512_add_epi16(luma, chromaShare(chroma, c.green)), 4);
    const __m512i b = _mm512_srai_epi16(_mm512_add_epi16(luma, chromaShare(chroma, c.blue)), 4);
    // Packing works within each 128-bit quarter: quarter q ends up holding pixels 8q..8q+7.
    const __m512i blueRed = _mm512_packus_epi16(b, r);
    const __m512i greenAlpha = _mm512_packus_epi16(g, c.alpha);
    const __m512i bg = _mm512_unpacklo_epi8(blueRed, greenAlpha);
    const __m512i ra = _mm512_unpackhi_epi8(blueRed, greenAlpha);
    const __m512i firstFours = _mm512_unpacklo_epi16(bg, ra);
    const __m512i secondFours = _mm512_unpackhi_epi16(bg, ra);
    const __m512i first = _mm512_permutex2var_epi64(firstFours, c.firstHalves, secondFours);
    const __m512i second = _mm512_permutex2var_epi64(firstFours, c.secondHalves, secondFours);
    _mm512_storeu_si512(dst, applyGamma(c, first));
    _mm512_storeu_si512(dst + 16, applyGamma(c, second));
}

// Converts each line's leading groups of 32 pixels; returns how many pixels a line that makes.
EFIR_TARGET_AVX512 int vectorYuy2(const FrameConverter::Coefficients& k,
                                  const std::array<uint8_t, 256>& gamma, const Yuy2Lines& lines) {
    const VectorConstants c = vectorConstants(k, gamma);
    const int done = lines.width / 32 * 32;
    for (int i = 0; i < lines.count; ++i) {
        const uint8_t* src = lines.source(i);
        uint32_t* dst = lines.target(i);
        for (int x = 0; x < done; x += 32) {
            // Capture frames arrive from outside the cache, and the hardware prefetcher alone
            // falls behind; asking a few lines ahead halves the time. It never faults.
            _mm_prefetch(reinterpret_cast<const char*>(src + 2 * x + kPrefetchAhead), _MM_HINT_T0);
            const __m512i words = _mm512_loadu_si512(src + 2 * x);  // Y low, Cb or Cr high
            const __m512i chroma =
                _mm512_xor_si512(_mm512_and_si512(words, c.chromaMask), c.chromaSign);
            vectorPixels(c, _mm512_slli_epi16(words, 8), chroma, dst + x);
        }
    }
    return done;
}

EFIR_TARGET_AVX512 int vectorI420(const FrameConverter::Coefficients& k,
                                  const std::array<uint8_t, 256>& gamma, const I420Lines& lines) {
    const VectorConstants c = vectorConstants(k, gamma);
    const int done = lines.width / 32 * 32;
    for (int i = 0; i < lines.count; ++i) {
        const int row = lines.first + i;
        const uint8_t* srcY = lines.planes.y(row);
        const uint8_t* srcU = lines.planes.u(row);
        const uint8_t* srcV = lines.planes.v(row);
        uint32_t* dst = lines.target(i);
        for (int x = 0; x < done; x += 32) {
            const __m512i luma = _mm512_cvtepu8_epi16(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcY + x)));
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcU + x / 2));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcV + x / 2));
            const __m512i uv = _mm512_cvtepu8_epi16(
                _mm256_set_m128i(_mm_unpackhi_epi8(u, v), _mm_unpacklo_epi8(u, v)));
            const __m512i chroma = _mm512_xor_si512(_mm512_slli_epi16(uv, 8), c.chromaSign);
            vectorPixels(c, _mm512_slli_epi16(luma, 8), chroma, dst + x);
        }
    }
    return done;
}
// The AVX2 kernel: the same arithmetic 16 pixels at a time, taken 32 at a time so that gamma's
// work is on full vectors. Gamma is computed from its curve's pieces (see rebuildTables), since
// a 256-entry look-up without wide byte permutes takes sixteen shuffles per vector and costs
// more than the rest of the conversion; it is skipped when gamma is 1.
struct Avx2Constants {
    __m256i luma, lumaBias, red, green, blue, alpha, alphaBytes, chromaMask, chromaSign, swapHalves,
        lowNibble, oneByte, evenBytes, sixteenth, darkIndex;
    __m256i gammaDark, gammaFrom, gammaRise;  // 16-entry tables, in both halves
    bool gammaIsIdentity;
};

EFIR_TARGET_AVX2 __m256i avx2Table16(const std::array<uint8_t, 16>& table) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

EFIR_TARGET_AVX2 Avx2Constants avx2Constants(const FrameConverter::Coefficients& k,
                                             const std::array<uint8_t, 256>& gamma,
                                             bool gammaIsIdentity) {
    const std::array<int32_t, 3> pairs = chromaFactorPairs(k);
    // The pieces read back from the table: piece p (p >= 1) starts from the value at 16p - 1 and
    // rises to the value at 16p + 15; piece 0 is the dark table itself.
    std::array<uint8_t, 16> dark{}, from{}, rise{};
    for (int p = 0; p < 16; ++p) {
        dark[p] = gamma[p];
        if (p == 0) continue;
        from[p] = gamma[16 * p - 1];
        rise[p] = static_cast<uint8_t>(gamma[16 * p + 15] - gamma[16 * p - 1]);
    }
    return {_mm256_set1_epi16(static_cast<int16_t>(k.luma)),
            _mm256_set1_epi16(k.lumaBias),
            _mm256_set1_epi32(pairs[0]),
            _mm256_set1_epi32(pairs[1]),
            _mm256_set1_epi32(pairs[2]),
            _mm256_set1_epi16(255),
            _mm256_set1_epi8(-1),
            _mm256_set1_epi16(static_cast<int16_t>(0xFF00)),
            _mm256_set1_epi16(static_cast<int16_t>(0x8000)),
            _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7,
                             4, 5, 10, 11, 8, 9, 14, 15, 12, 13),
            _mm256_set1_epi8(0x0F),
            _mm256_set1_epi8(1),
            _mm256_set1_epi16(0x00FF),
            _mm256_set1_epi16(2048),
            _mm256_set1_epi8(0x70),
            avx2Table16(dark),
            avx2Table16(from),
            avx2Table16(rise),
            gammaIsIdentity};
}

// Gamma for 32 bytes x = 16p + s: from[p] + (rise[p] * (s + 1) + 8) / 16 for p >= 1, the dark
// table below 16. The byte products go through 16-bit lanes, even and odd bytes apart (a rise
// is below 30, within the multiply's signed bytes); the rounding multiply by 2048 is the
// (+ 8) >> 4. For x < 16 from and rise are 0; for x >= 16 the dark table's index has bit 7 set,
// which makes the shuffle give 0.
EFIR_INLINE_AVX2 __m256i avx2Gamma(const Avx2Constants& c, __m256i x) {
    const __m256i piece = _mm256_and_si256(_mm256_srli_epi16(x, 4), c.lowNibble);
    const __m256i steps = _mm256_add_epi8(_mm256_and_si256(x, c.lowNibble), c.oneByte);
    const __m256i rise = _mm256_shuffle_epi8(c.gammaRise, piece);
    const __m256i even = _mm256_mulhrs_epi16(
        _mm256_maddubs_epi16(_mm256_and_si256(steps, c.evenBytes), rise), c.sixteenth);
    const __m256i odd = _mm256_mulhrs_epi16(
        _mm256_maddubs_epi16(_mm256_andnot_si256(c.evenBytes, steps), rise), c.sixteenth);
    const __m256i risen = _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
    const __m256i dark = _mm256_shuffle_epi8(c.gammaDark, _mm256_adds_epu8(x, c.darkIndex));
    return _mm256_add_epi8(_mm256_add_epi8(_mm256_shuffle_epi8(c.gammaFrom, piece), risen), dark);
}

EFIR_INLINE_AVX2 __m256i avx2ChromaShare(const Avx2Constants& c, __m256i chroma, __m256i factors) {
    const __m256i products = _mm256_mulhi_epi16(chroma, factors);
    return _mm256_add_epi16(products, _mm256_shuffle_epi8(products, c.swapHalves));
}

// 16 pixels: lumaHigh holds Y << 8 per pixel, chroma (C - 128) << 8 alternating Cb and Cr.
struct Avx2Input {
    __m256i lumaHigh, chroma;
};

EFIR_INLINE_AVX2 Avx2Input avx2Yuy2Input(const Avx2Constants& c, const uint8_t* src) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    return {_mm256_slli_epi16(words, 8),
            _mm256_xor_si256(_mm256_and_si256(words, c.chromaMask), c.chromaSign)};
}

EFIR_INLINE_AVX2 Avx2Input avx2I420Input(const Avx2Constants& c, const uint8_t* srcY,
                                         const uint8_t* srcU, const uint8_t* srcV) {
    const __m256i luma =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(srcY)));
    const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(srcU));
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(srcV));
    const __m256i uv = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u, v));
    return {_mm256_slli_epi16(luma, 8), _mm256_xor_si256(_mm256_slli_epi16(uv, 8), c.chromaSign)};
}

struct Avx2Rgb {
    __m256i r, g, b;  // 16-bit lanes, not yet clamped
};

EFIR_INLINE_AVX2 Avx2Rgb avx2Rgb(const Avx2Constants& c, const Avx2Input& in) {
    const __m256i luma = _mm256_add_epi16(_mm256_mulhi_epu16(in.lumaHigh, c.luma), c.lumaBias);
    return {_mm256_srai_epi16(_mm256_add_epi16(luma, avx2ChromaShare(c, in.chroma, c.red)), 4),
            _mm256_srai_epi16(_mm256_add_epi16(luma, avx2ChromaShare(c, in.chroma, c.green)), 4),
            _mm256_srai_epi16(_mm256_add_epi16(luma, avx2ChromaShare(c, in.chroma, c.blue)), 4)};
}

// Packing works within each 128-bit half: the low half holds the bytes of pixels 0..7, the high
// half those of 8..15. The two unpacks and the lane swap put them in order.
EFIR_INLINE_AVX2 void avx2Store(__m256i blueRed, __m256i greenAlpha, uint32_t* dst) {
    const __m256i bg = _mm256_unpacklo_epi8(blueRed, greenAlpha);
    const __m256i ra = _mm256_unpackhi_epi8(blueRed, greenAlpha);
    const __m256i firstFours = _mm256_unpacklo_epi16(bg, ra);
    const __m256i secondFours = _mm256_unpackhi_epi16(bg, ra);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_permute2x128_si256(firstFours, secondFours, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 8),
                        _mm256_permute2x128_si256(firstFours, secondFours, 0x31));
}

EFIR_INLINE_AVX2 void avx2Pixels(const Avx2Constants& c, const Avx2Input& in, uint32_t* dst) {
    const Avx2Rgb p = avx2Rgb(c, in);
    __m256i blueRed = _mm256_packus_epi16(p.b, p.r);
    __m256i greenAlpha = _mm256_packus_epi16(p.g, c.alpha);
    if (!c.gammaIsIdentity) {
        // Gamma keeps 255, so the alpha bytes come through it unchanged.
        blueRed = avx2Gamma(c, blueRed);
        greenAlpha = avx2Gamma(c, greenAlpha);
    }
    avx2Store(blueRed, greenAlpha, dst);
}

// 32 pixels: with gamma, the greens of both halves share one look-up instead of two half-empty
// ones.
EFIR_INLINE_AVX2 void avx2Pixels32(const Avx2Constants& c, const Avx2Input& first,
                                   const Avx2Input& second, uint32_t* dst) {
    if (c.gammaIsIdentity) {
        avx2Pixels(c, first, dst);
        avx2Pixels(c, second, dst + 16);
        return;
    }
    const Avx2Rgb p = avx2Rgb(c, first), q = avx2Rgb(c, second);
    const __m256i greens = avx2Gamma(c, _mm256_packus_epi16(p.g, q.g));
    avx2Store(avx2Gamma(c, _mm256_packus_epi16(p.b, p.r)),
              _mm256_unpacklo_epi64(greens, c.alphaBytes), dst);
    avx2Store(avx2Gamma(c, _mm256_packus_epi16(q.b, q.r)),
              _mm256_unpackhi_epi64(greens, c.alphaBytes), dst + 16);
}

EFIR_TARGET_AVX2 int avx2Yuy2(const FrameConverter::Coefficients& k,
                              const std::array<uint8_t, 256>& gamma, bool gammaIsIdentity,
                              const Yuy2Lines& lines) {
    const Avx2Constants c = avx2Constants(k, gamma, gammaIsIdentity);
    for (int i = 0; i < lines.count; ++i) {
        const uint8_t* src = lines.source(i);
        uint32_t* dst = lines.target(i);
        int x = 0;
        for (; x + 32 <= lines.width; x += 32) {
            _mm_prefetch(reinterpret_cast<const char*>(src + 2 * x + kPrefetchAhead), _MM_HINT_T0);
            avx2Pixels32(c, avx2Yuy2Input(c, src + 2 * x), avx2Yuy2Input(c, src + 2 * x + 32),
                         dst + x);
        }
        if (x + 16 <= lines.width) avx2Pixels(c, avx2Yuy2Input(c, src + 2 * x), dst + x);
    }
    return lines.width / 16 * 16;
}

EFIR_TARGET_AVX2 int avx2I420(const FrameConverter::Coefficients& k,
                              const std::array<uint8_t, 256>& gamma, bool gammaIsIdentity,
                              const I420Lines& lines) {
    const Avx2Constants c = avx2Constants(k, gamma, gammaIsIdentity);
    for (int i = 0; i < lines.count; ++i) {
        const int row = lines.first + i;
        const uint8_t* srcY = lines.planes.y(row);
        const uint8_t* srcU = lines.planes.u(row);
        const uint8_t* srcV = lines.planes.v(row);
        uint32_t* dst = lines.target(i);
        int x = 0;
        for (; x + 32 <= lines.width; x += 32)
            avx2Pixels32(c, avx2I420Input(c, srcY + x, srcU + x / 2, srcV + x / 2),
                         avx2I420Input(c, srcY + x + 16, srcU + x / 2 + 8, srcV + x / 2 + 8),
                         dst + x);
        if (x + 16 <= lines.width)
            avx2Pixels(c, avx2I420Input(c, srcY + x, srcU + x / 2, srcV + x / 2), dst + x);
    }
    return lines.width / 16 * 16;
}
#endif

}  // namespace

bool FrameConverter::kernelAvailable(Kernel kernel) {
    switch (kernel) {
        case Kernel::Fastest:
        case Kernel::Portable:
            return true;
        case Kernel::Avx512:
            return processorHasAvx512Vbmi();
        case Kernel::Avx2:
            return processorHasAvx2();
    }
    return false;
}

namespace {

FrameConverter::Kernel chosenKernel(FrameConverter::Kernel wanted) {
    using Kernel = FrameConverter::Kernel;
    if (wanted == Kernel::Fastest) {
        for (Kernel k : {Kernel::Avx512, Kernel::Avx2})
            if (FrameConverter::kernelAvailable(k)) return k;
        return Kernel::Portable;
    }
    return FrameConverter::kernelAvailable(wanted) ? wanted : Kernel::Portable;
}

}  // namespace

FrameConverter::FrameConverter(Kernel kernel) : kernel_(chosenKernel(kernel)) {
    rebuildTables();
}

void FrameConverter::setColorValues(const ColorValues& values) {
    const ColorValues held = heldInRange(values);
    if (held == values_) return;
    values_ = held;
    rebuildTables();
}

void FrameConverter::rebuildTables() {
    const auto fixed = [](double v) { return static_cast<int16_t>(std::lround(v)); };
    Coefficients& k = coefficients_;

    const double contrast = values_.contrast / 10000.0;
    const double lift = (values_.brightness - 750) * 219.0 / 10000.0;
    // Y * gain * contrast, then the rest of the luma term as a constant: 8 rounds the final
    // shift to nearest, 1 makes up for what the three truncating products lose on average.
    k.luma = static_cast<uint16_t>(std::lround(kOne * 256.0 * kLumaGain * contrast));
    k.lumaBias = fixed(kOne * kLumaGain * (lift - 16.0 * contrast) + 9.0);

    const double gain = values_.colorEnable ? values_.saturation / 10000.0 : 0.0;
    const double angle = values_.hue * std::numbers::pi / 180.0;
    const double cosGain = gain * std::cos(angle) * kOne * 256.0;
    const double sinGain = gain * std::sin(angle) * kOne * 256.0;
    // Turned chroma: Cb' = Cb cos - Cr sin, Cr' = Cb sin + Cr cos.
    k.fromCb = {fixed(kCrToR * sinGain), fixed(kCbToG * cosGain + kCrToG * sinGain),
                fixed(kCbToB * cosGain)};
    k.fromCr = {fixed(kCrToR * cosGain), fixed(-kCbToG * sinGain + kCrToG * cosGain),
                fixed(-kCbToB * sinGain)};

    // Negative shares borrow from the field above; each field's total is what counts.
    const auto pack = [](int64_t r, int64_t g, int64_t b) {
        return (static_cast<uint64_t>(r) << 48) + (static_cast<uint64_t>(g) << 16) +
               static_cast<uint64_t>(b);
    };
    const int32_t offset = kGuardBelow << kFractionBits;
    for (int i = 0; i < 256; ++i) {
        const int32_t luma = mulhiUnsigned(i << 8, k.luma) + k.lumaBias + offset;
        const int32_t chroma = (i - 128) * 256;
        luma_[i] = pack(luma, luma, luma);
        cb_[i] = pack(mulhi(chroma, k.fromCb[0]), mulhi(chroma, k.fromCb[1]),
                      mulhi(chroma, k.fromCb[2]));
        cr_[i] = pack(mulhi(chroma, k.fromCr[0]), mulhi(chroma, k.fromCr[1]),
                      mulhi(chroma, k.fromCr[2]));
    }

#ifndef NDEBUG
    // Every sum must fit a signed 16-bit lane, and with the offset a 16-bit field.
    const auto shares = [](int16_t factor) {
        return std::minmax({mulhi(-128 * 256, factor), mulhi(127 * 256, factor)});
    };
    for (int ch = 0; ch < 3; ++ch) {
        const auto [cbLow, cbHigh] = shares(k.fromCb[ch]);
        const auto [crLow, crHigh] = shares(k.fromCr[ch]);
        assert(k.lumaBias + cbLow + crLow + offset >= 0);
        assert(mulhiUnsigned(255 << 8, k.luma) + k.lumaBias + cbHigh + crHigh < 32768);
    }
#endif

    // Gamma is the power curve itself in the darkest 16 levels, where it is steepest, and above
    // them fifteen straight pieces between its values at 15, 31, ..., 255, never more than two
    // levels from it. Straight pieces let a kernel without wide byte permutes compute gamma
    // instead of looking it up (see avx2Gamma); every kernel gives this same table.
    const double exponent = 1.0 / (1.0 + (values_.gamma - 1) / 100.0);
    const auto curve = [exponent](int x) {
        return static_cast<int>(std::lround(255.0 * std::pow(x / 255.0, exponent)));
    };
    for (int x = 0; x < 16; ++x) gamma_[x] = static_cast<uint8_t>(curve(x));
    for (int piece = 1; piece < 16; ++piece) {
        const int from = curve(16 * piece - 1), rise = curve(16 * piece + 15) - from;
        for (int step = 1; step <= 16; ++step)
            gamma_[16 * piece + step - 1] = static_cast<uint8_t>(from + (rise * step + 8) / 16);
    }
    gammaIsIdentity_ = true;
    for (int x = 0; x < 256; ++x) gammaIsIdentity_ = gammaIsIdentity_ && gamma_[x] == x;
    for (int i = 0; i < kOutputSize; ++i) {
        const uint32_t v = gamma_[std::clamp(i - kGuardBelow, 0, 255)];
        outR_[i] = v << 16;
        outG_[i] = v << 8;
        outB_[i] = v | 0xFF000000u;
    }
}

inline uint32_t FrameConverter::pixel(uint64_t sums) const {
    constexpr uint64_t kIndexMask = kOutputSize - 1;
    return outR_[sums >> (48 + kFractionBits)] |
           outG_[(sums >> (16 + kFractionBits)) & kIndexMask] |
           outB_[(sums >> kFractionBits) & kIndexMask];
}

bool FrameConverter::holdsWholePicture(const VideoFrame& in) {
    if (in.width <= 0 || in.height <= 0) return false;
    const int64_t width = in.width, height = in.height, stride = in.stride;
    int64_t needed = 0;
    if (in.format == PixelFormat::YUY2) {
        if (stride < (width + 1) / 2 * 4) return false;
        needed = stride * height;
    } else {
        if (stride < width) return false;
        needed = stride * height + 2 * ((stride + 1) / 2) * ((height + 1) / 2);
    }
    return static_cast<int64_t>(in.byteCount()) >= needed;
}

bool FrameConverter::convert(const VideoFrame& in, uint32_t* out, int outStridePixels) const {
    if (out == nullptr || outStridePixels < in.width || !holdsWholePicture(in)) return false;
    if (in.format == PixelFormat::YUY2)
        convertLinesYuy2(in.bytes(), static_cast<size_t>(in.stride), in.width, in.height, out,
                         outStridePixels);
    else
        convertLinesI420(in, 0, in.height, out, outStridePixels);
    return true;
}

void FrameConverter::convertRow(const VideoFrame& in, int row, uint32_t* out) const {
    if (in.format == PixelFormat::YUY2)
        convertYuy2Line(in.bytes() + static_cast<size_t>(row) * in.stride, in.width, out);
    else
        convertLinesI420(in, row, 1, out, 0);
}

void FrameConverter::convertYuy2Line(const uint8_t* line, int width, uint32_t* out) const {
    convertLinesYuy2(line, 0, width, 1, out, 0);
}

void FrameConverter::convertLinesYuy2(const uint8_t* src, size_t srcStride, int width, int count,
                                      uint32_t* out, ptrdiff_t outStridePixels) const {
    const Yuy2Lines lines{src, srcStride, out, outStridePixels, width, count};
    int start = 0;
#ifdef EFIR_VECTOR_KERNEL
    if (kernel_ == Kernel::Avx512)
        start = vectorYuy2(coefficients_, gamma_, lines);
    else if (kernel_ == Kernel::Avx2)
        start = avx2Yuy2(coefficients_, gamma_, gammaIsIdentity_, lines);
#endif
    for (int i = 0; i < count; ++i) {
        const uint8_t* pair = lines.source(i) + 2 * start;
        uint32_t* dst = lines.target(i);
        int x = start;
        for (; x + 2 <= width; x += 2, pair += 4) {
            const uint64_t chroma = cb_[pair[1]] + cr_[pair[3]];
            dst[x] = pixel(luma_[pair[0]] + chroma);
            dst[x + 1] = pixel(luma_[pair[2]] + chroma);
        }
        if (x < width) dst[x] = pixel(luma_[pair[0]] + cb_[pair[1]] + cr_[pair[3]]);
    }
}

void FrameConverter::convertLinesI420(const VideoFrame& in, int first, int count, uint32_t* out,
                                      ptrdiff_t outStridePixels) const {
    const I420Lines lines{I420Planes(in), first, count, in.width, out, outStridePixels};
    int start = 0;
#ifdef EFIR_VECTOR_KERNEL
    if (kernel_ == Kernel::Avx512)
        start = vectorI420(coefficients_, gamma_, lines);
    else if (kernel_ == Kernel::Avx2)
        start = avx2I420(coefficients_, gamma_, gammaIsIdentity_, lines);
#endif
    for (int i = 0; i < count; ++i) {
        const int row = first + i;
        const uint8_t* srcY = lines.planes.y(row);
        const uint8_t* srcU = lines.planes.u(row);
        const uint8_t* srcV = lines.planes.v(row);
        uint32_t* dst = lines.target(i);
        int x = start;
        for (; x + 2 <= in.width; x += 2) {
            const uint64_t chroma = cb_[srcU[x / 2]] + cr_[srcV[x / 2]];
            dst[x] = pixel(luma_[srcY[x]] + chroma);
            dst[x + 1] = pixel(luma_[srcY[x + 1]] + chroma);
        }
        if (x < in.width) dst[x] = pixel(luma_[srcY[x]] + cb_[srcU[x / 2]] + cr_[srcV[x / 2]]);
    }
}

}  // namespace efir
