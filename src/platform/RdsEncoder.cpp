/*
 * Turns a station's name and RadioText into one pass of RDS groups, four blocks each, in the
 * layout RdsDecoder takes.
 */
#include "platform/RdsEncoder.h"

#include <algorithm>

namespace efir {

namespace {

RdsBlock block(uint16_t word, uint8_t place) {
    // The place goes in twice, as bits 0-2 and 3-5, with no error flags: C' (4) becomes 0x24.
    return {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(place | place << 3)};
}

uint16_t word(char high, char low) {
    return static_cast<uint16_t>(static_cast<uint8_t>(high) << 8 | static_cast<uint8_t>(low));
}

}  // namespace

std::vector<RdsBlock> rdsBlocks(uint16_t pi, const std::string& name, const std::string& radioText,
                                bool textB) {
    std::vector<RdsBlock> blocks;
    std::string ps = name.substr(0, 8);
    // Blanks fill a short name, so all four segments have two characters to read.
    ps.resize(8, ' ');
    for (uint16_t segment = 0; segment < 4; ++segment) {
        blocks.push_back(block(pi, kRdsBlockA));
        blocks.push_back(block(static_cast<uint16_t>(0x0800 | segment), kRdsBlockB));  // 0B
        blocks.push_back(block(pi, kRdsBlockCAlt));
        blocks.push_back(block(word(ps[2 * segment], ps[2 * segment + 1]), kRdsBlockD));
    }
    std::string rt = radioText.substr(0, 64);
    if (rt.size() < 64) rt += '\r';
    // Whole groups of four: 5 characters and the carriage return make 6, padded to 8; an empty
    // text still sends one group.
    rt.resize((rt.size() + 3) / 4 * 4, ' ');
    for (uint16_t segment = 0; segment < rt.size() / 4; ++segment) {
        const char* chars = rt.data() + 4 * segment;
        // At most 16 segments, so the number stays below the A/B flag at 0x10.
        const auto b = static_cast<uint16_t>(0x2000 | (textB ? 0x10 : 0) | segment);  // 2A
        blocks.push_back(block(pi, kRdsBlockA));
        blocks.push_back(block(b, kRdsBlockB));
        blocks.push_back(block(word(chars[0], chars[1]), kRdsBlockC));
        blocks.push_back(block(word(chars[2], chars[3]), kRdsBlockD));
    }
    return blocks;
}

}  // namespace efir
