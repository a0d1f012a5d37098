/*
 * Keeps the last video standard code it was given, traces each change, and turns such codes into
 * readable names.
 */
#include "platform/sim/SimVideoDecoder.h"

#include <array>
#include <utility>

namespace efir::sim {

void SimVideoDecoder::putTVFormat(int32_t format) {
    // Any code is accepted and kept, including one that videoStandardName() has no name for; the
    // cast lets hex() work on the plain bit pattern.
    trace_.line("decoder put_TVFormat " + hex(static_cast<uint32_t>(format), 8));
    format_ = format;
}

std::string videoStandardName(int32_t format) {
    // One bit per standard, as the decoder interface numbers them.
    static constexpr std::array<std::pair<int32_t, const char*>, 21> kNames{{
        {0x1, "NTSC M"},       {0x2, "NTSC M J"},
        {0x4, "NTSC 4.43"},    {0x10, "PAL B"},
        {0x20, "PAL D"},       {0x40, "PAL G"},
        {0x80, "PAL H"},       {0x100, "PAL I"},
        {0x200, "PAL M"},      {0x400, "PAL N"},
        {0x800, "PAL 60"},     {0x1000, "SECAM B"},
        {0x2000, "SECAM D"},   {0x4000, "SECAM G"},
        {0x8000, "SECAM H"},   {0x10000, "SECAM K"},
        {0x20000, "SECAM K1"}, {0x40000, "SECAM L"},
        {0x80000, "SECAM L1"}, {0x100000, "PAL N combination"},
        {0, "not set"},
    }};
    // Compares whole values instead of testing bits: 0x10 gives "PAL B", while 0x30, with two bits
    // set, matches no entry and falls through to hex().
    for (const auto& [code, name] : kNames)
        if (code == format) return name;
    return hex(static_cast<uint32_t>(format), 8);
}

}  // namespace efir::sim
