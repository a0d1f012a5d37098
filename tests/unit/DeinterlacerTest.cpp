#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "controls/Deinterlacer.h"

namespace efir {
namespace {

// A YUY2 frame of 2 pixels by height lines, with padding after each line; every byte of line y
// is lines[y], so each output line shows which input lines it came from.
VideoFrame interlacedFrame(const std::vector<uint8_t>& lines, bool interlaced = true) {
    VideoFrame frame;
    frame.width = 2;
    frame.height = static_cast<int>(lines.size());
    frame.stride = 8;  // 4 bytes of picture, 4 of padding
    frame.interlaced = interlaced;
    frame.displayAspect = 16.0 / 9.0;
    for (uint8_t line : lines) {
        frame.data.insert(frame.data.end(), 4, line);
        frame.data.insert(frame.data.end(), 4, 0xEE);
    }
    return frame;
}

// The first byte of each line; the whole picture part of the line must agree with it.
std::vector<int> linesOf(const VideoFrame& frame) {
    std::vector<int> lines;
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* line = frame.data.data() + y * frame.stride;
        for (int i = 1; i < 4; ++i) EXPECT_EQ(line[i], line[0]) << "line " << y;
        lines.push_back(line[0]);
    }
    return lines;
}

TEST(Deinterlacer, ModesOnAnInterlacedFrame) {
    struct Case {
        const char* name;
        Deinterlace mode;
        std::vector<uint8_t> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        // The top field's lines 0, 2, 4 repeated; the bottom field's lines dropped.
        {"doubling",
         Deinterlace::LineDoubling,
         {10, 200, 30, 200, 50, 200},
         {10, 10, 30, 30, 50, 50}},
        {"doubling odd height", Deinterlace::LineDoubling, {10, 200, 30}, {10, 10, 30}},
        // Each line with the one below, rounded up; the last with the one above.
        {"blend", Deinterlace::FieldBlend, {10, 20, 31, 40, 255}, {15, 26, 36, 148, 148}},
        {"blend two lines", Deinterlace::FieldBlend, {0, 255}, {128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoFrame in = interlacedFrame(c.in);
        VideoFrame out;
        ASSERT_TRUE(deinterlace(in, c.mode, out));
        EXPECT_EQ(linesOf(out), c.out);
        EXPECT_FALSE(out.interlaced);
        EXPECT_EQ(out.width, in.width);
        EXPECT_EQ(out.height, in.height);
        EXPECT_EQ(out.stride, in.stride);
        EXPECT_EQ(out.displayAspect, in.displayAspect);
    }
}

TEST(Deinterlacer, FramesShownAsTheyAre) {
    VideoFrame cut = interlacedFrame({1, 2, 3, 4});
    cut.data.resize(cut.data.size() - 1);
    VideoFrame i420 = interlacedFrame({1, 2, 3, 4});
    i420.format = PixelFormat::I420;
    struct Case {
        const char* name;
        VideoFrame frame;
        Deinterlace mode;
    } const cases[] = {
        {"progressive", interlacedFrame({1, 2, 3, 4}, false), Deinterlace::FieldBlend},
        {"mode none", interlacedFrame({1, 2, 3, 4}), Deinterlace::None},
        {"cut frame", cut, Deinterlace::LineDoubling},
        {"not YUY2", i420, Deinterlace::FieldBlend},
        {"one line", interlacedFrame({1}), Deinterlace::FieldBlend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFrame out = interlacedFrame({7});
        EXPECT_FALSE(deinterlace(c.frame, c.mode, out));
        EXPECT_EQ(out.height, 1);  // left alone
    }
}

}  // namespace
}  // namespace efir
