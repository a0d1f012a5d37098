#pragma once
// What the card's video decoder sees: a station's test card, or snow where nothing is on the
// air. Frames are YUY2 with stride width * 2; the width is even.
//
// The card, top to bottom: 75% colour bars (white, yellow, cyan, green, magenta, red, blue)
// over the top 7/12; a band in the station's own colour down to 2/3; the channel number large
// and the station's name on a dark shade of that colour down to 11/12; a black band at the
// bottom with a white box sweeping to and fro, one step a frame.
//
// The sync test card shows the flash, all white, once a second in place of either.
//
// Not thread-safe: one producer at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/VideoSink.h"

namespace efir::sim {

class SimTestCard {
  public:
    // station picks the station's colour; frameNumber places the sweeping box.
    // Both draw into storage's memory where it is large enough.
    VideoFrame station(int width, int height, int32_t channel, std::string_view name,
                       size_t station, uint64_t frameNumber, std::vector<uint8_t> storage = {});
    // Random luma with neutral chroma, new on every call.
    VideoFrame snow(int width, int height, std::vector<uint8_t> storage = {});
    // All white, every line: the sync test card's flash.
    VideoFrame flash(int width, int height, std::vector<uint8_t> storage = {});

  private:
    struct Key {
        int width = 0, height = 0;  // pixels
        int32_t channel = 0;
        std::string name;
        size_t station = 0;
        bool operator==(const Key&) const = default;
    };
    // The part of the card that does not move, drawn once per station and size.
    void drawStatic(const Key& key);

    Key key_;
    std::vector<uint8_t> card_;
    uint64_t noise_ = 0x9E3779B97F4A7C15ull;  // xorshift state, never 0
};

}  // namespace efir::sim
