/*
 * Translates between V4L2 standard bit sets and the names or decoder format bits that stand for
 * them. One table of names serves the lookup of user input, the list of known names and the
 * display of a node's standard, so an entry added there reaches all three. Only
 * currentStandardName talks to a device; the other lookups work on constant tables.
 */
#include "platform/v4l2/V4l2Standards.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

namespace efir::v4l2 {

namespace {

struct NamedStandard {
    const char* name;
    v4l2_std_id id;
};

// The size has to equal the number of entries: a slot left over would hold a null name, from which
// standardNamed and standardNames would build a std::string.
constexpr std::array<NamedStandard, 16> kNamed{{
    {"PAL-BG", V4L2_STD_PAL_BG},
    {"PAL-DK", V4L2_STD_PAL_DK},
    {"PAL-I", V4L2_STD_PAL_I},
    {"PAL-M", V4L2_STD_PAL_M},
    {"PAL-N", V4L2_STD_PAL_N},
    {"PAL-Nc", V4L2_STD_PAL_Nc},
    {"PAL-60", V4L2_STD_PAL_60},
    {"SECAM-BG", V4L2_STD_SECAM_B | V4L2_STD_SECAM_G},
    {"SECAM-DK", V4L2_STD_SECAM_DK},
    {"SECAM-D", V4L2_STD_SECAM_D},
    {"SECAM-K", V4L2_STD_SECAM_K},
    {"SECAM-K1", V4L2_STD_SECAM_K1},
    {"SECAM-L", V4L2_STD_SECAM_L},
    {"NTSC-M", V4L2_STD_NTSC_M},
    {"NTSC-M-JP", V4L2_STD_NTSC_M_JP},
    {"NTSC-443", V4L2_STD_NTSC_443},
}};

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for a negative char other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

uint64_t standardFor(int32_t tvFormat) {
    // The decoder's formats are one bit each; so are the V4L2 standards they name.
    static constexpr std::array<std::pair<int32_t, uint64_t>, 20> kStandards{{
        {0x1, V4L2_STD_NTSC_M},       {0x2, V4L2_STD_NTSC_M_JP},    {0x4, V4L2_STD_NTSC_443},
        {0x10, V4L2_STD_PAL_B},       {0x20, V4L2_STD_PAL_D},       {0x40, V4L2_STD_PAL_G},
        {0x80, V4L2_STD_PAL_H},       {0x100, V4L2_STD_PAL_I},      {0x200, V4L2_STD_PAL_M},
        {0x400, V4L2_STD_PAL_N},      {0x800, V4L2_STD_PAL_60},     {0x1000, V4L2_STD_SECAM_B},
        {0x2000, V4L2_STD_SECAM_D},   {0x4000, V4L2_STD_SECAM_G},   {0x8000, V4L2_STD_SECAM_H},
        {0x10000, V4L2_STD_SECAM_K},  {0x20000, V4L2_STD_SECAM_K1}, {0x40000, V4L2_STD_SECAM_L},
        {0x80000, V4L2_STD_SECAM_LC}, {0x100000, V4L2_STD_PAL_Nc},
    }};
    // Only a single format matches: 0x30, the bits of PAL_B and PAL_D together, finds no entry and
    // gives 0.
    for (const auto& [format, standard] : kStandards)
        if (format == tvFormat) return standard;
    return 0;
}

uint64_t standardNamed(const std::string& name) {
    for (const NamedStandard& standard : kNamed)
        if (lower(standard.name) == lower(name)) return standard.id;
    return 0;
}

std::vector<std::string> standardNames() {
    std::vector<std::string> names;
    for (const NamedStandard& standard : kNamed) names.emplace_back(standard.name);
    return names;
}

std::string currentStandardName(const V4l2Device& device) {
    v4l2_std_id current = 0;
    if (device.ioctl(VIDIOC_G_STD, &current) < 0 || current == 0) return "None";
    // The whole bit set has to match: PAL_B alone is not PAL-BG and falls through to the driver's
    // own names.
    for (const NamedStandard& standard : kNamed)
        if (standard.id == current) return standard.name;
    for (uint32_t i = 0;; ++i) {
        v4l2_standard standard{};
        standard.index = i;
        if (device.ioctl(VIDIOC_ENUMSTD, &standard) < 0) break;
        if (standard.id == current) return kernelText(standard.name, sizeof standard.name);
    }
    char hex[32];
    // The cast gives %llx the type it expects; 64 bits take at most 16 digits, so the text fits
    // the buffer.
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(current));
    return hex;
}

}  // namespace efir::v4l2
