// RDS decoding: the station's name from 0A and 0B groups, the RadioText from 2A and 2B groups,
// blocks the receiver could not correct, and a RadioText whose A/B flag changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/RdsDecoder.h"
#include "platform/RdsEncoder.h"

namespace efir {
namespace {

constexpr uint16_t kPi = 0x8088;

RdsBlock block(uint16_t word, uint8_t place, uint8_t flags = 0) {
    return {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(place | place << 3 | flags)};
}

// One 0A group: a name segment of two characters (block C carries alternative frequencies).
std::vector<RdsBlock> group0A(int segment, const char* two, uint8_t dFlags = 0) {
    return {block(kPi, kRdsBlockA), block(static_cast<uint16_t>(segment), kRdsBlockB),
            block(0xE0CD, kRdsBlockC),
            block(static_cast<uint16_t>(two[0] << 8 | two[1]), kRdsBlockD, dFlags)};
}

// One 2B group: a RadioText segment of two characters.
std::vector<RdsBlock> group2B(int segment, const char* two, bool flagB = false) {
    const auto b = static_cast<uint16_t>(0x2800 | (flagB ? 0x10 : 0) | segment);
    return {block(kPi, kRdsBlockA), block(b, kRdsBlockB), block(kPi, kRdsBlockCAlt),
            block(static_cast<uint16_t>(two[0] << 8 | two[1]), kRdsBlockD)};
}

std::vector<RdsBlock> times(int n, const std::vector<RdsBlock>& blocks) {
    std::vector<RdsBlock> all;
    for (int i = 0; i < n; ++i) all.insert(all.end(), blocks.begin(), blocks.end());
    return all;
}

std::vector<RdsBlock> operator+(std::vector<RdsBlock> a, const std::vector<RdsBlock>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The name "EFIR FM " in 0A groups, each segment in its own group.
std::vector<RdsBlock> nameIn0A(uint8_t dFlags = 0) {
    return group0A(0, "EF", dFlags) + group0A(1, "IR", dFlags) + group0A(2, " F", dFlags) +
           group0A(3, "M ", dFlags);
}

// The group with its block D received as no block at all.
std::vector<RdsBlock> invalidD(std::vector<RdsBlock> group) {
    group.back().block = kRdsBlockInvalid | kRdsBlockInvalid << 3;
    return group;
}

struct DecodeCase {
    const char* name;
    std::vector<RdsBlock> blocks;
    RdsText expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class RdsDecoderTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(RdsDecoderTest, DecodesTheNameAndRadioText) {
    const DecodeCase& c = GetParam();
    RdsDecoder decoder;
    for (const RdsBlock& b : c.blocks) decoder.add(b);
    EXPECT_EQ(decoder.text().name, c.expected.name);
    EXPECT_EQ(decoder.text().radioText, c.expected.radioText);
}

const std::string kText = "Hello from the simulated card";

INSTANTIATE_TEST_SUITE_P(
    Cases, RdsDecoderTest,
    testing::Values(
        // A name is taken once each of its characters came the same twice.
        DecodeCase{"NameSplitAcross0AGroups", times(2, nameIn0A()), {"EFIR FM", ""}},
        DecodeCase{"NameHeardOnceIsNotYetTaken", nameIn0A(), {"", ""}},
        DecodeCase{"NameAndRadioTextIn0BAnd2A",
                   times(2, rdsBlocks(kPi, "Radio 7", kText)),
                   {"Radio 7", kText}},
        DecodeCase{"RadioTextIn2BGroups",
                   group2B(0, "Hi") + group2B(1, " t") + group2B(2, "he") + group2B(3, "re") +
                       group2B(4, "\r "),
                   {"", "Hi there"}},
        // An uncorrectable block in every name group, with other characters in it.
        DecodeCase{"AnErroredBlockDoesNotChangeTheName",
                   times(2, nameIn0A()) + times(2, group0A(0, "XX", kRdsBlockError)),
                   {"EFIR FM", ""}},
        DecodeCase{"AnInvalidBlockDoesNotChangeTheName",
                   times(2, nameIn0A()) + times(2, invalidD(group0A(0, "XX"))),
                   {"EFIR FM", ""}},
        DecodeCase{
            "ACorrectedBlockCounts", times(2, nameIn0A(kRdsBlockCorrected)), {"EFIR FM", ""}},
        // The A/B flag changes: the old text goes, the new one replaces it (the name, heard
        // twice by then, stays).
        DecodeCase{"ARadioTextWhoseFlagChangesStartsAfresh",
                   rdsBlocks(kPi, "Radio 7", kText) + rdsBlocks(kPi, "Radio 7", "Second", true),
                   {"Radio 7", "Second"}},
        DecodeCase{"ANewTextNotYetWholeShowsNone",
                   times(2, rdsBlocks(kPi, "Radio 7", kText)) + group2B(0, "Ne", true) +
                       group2B(1, "w ", true),
                   {"Radio 7", ""}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(RdsDecoderReset, AnotherStationStartsFromNothing) {
    RdsDecoder decoder;
    for (const RdsBlock& b : times(2, rdsBlocks(kPi, "Radio 7", kText))) decoder.add(b);
    ASSERT_EQ(decoder.text(), (RdsText{"Radio 7", kText}));
    decoder.reset();
    EXPECT_EQ(decoder.text(), RdsText{});
    // Half a name of the old station before the reset is not mixed into the new one's.
    for (const RdsBlock& b : rdsBlocks(0x1234, "Other", "x")) decoder.add(b);
    EXPECT_EQ(decoder.text().name, "");
    EXPECT_EQ(decoder.text().radioText, "x");
}

TEST(RdsDecoderAdd, SaysWhenTheTextChanged) {
    RdsDecoder decoder;
    int changes = 0;
    for (const RdsBlock& b : times(3, rdsBlocks(kPi, "Radio 7", kText)))
        changes += decoder.add(b) ? 1 : 0;
    EXPECT_EQ(changes, 2);  // the RadioText, then the name; repeats change nothing
}

}  // namespace
}  // namespace efir
