#pragma once
// Where each captured frame goes in a recording of constant frame rate. The slots lie on the
// card's own frame grid: slot 0 holds the first frame taken, at the time it was captured, and
// slot k is k frame periods later, so every frame keeps its capture time (within the jitter of
// its stamp) and stays in sync with the sound. Slots the card skipped (lost frames, a stream
// paused for a channel change) are filled with the frame before; a second frame for a slot
// already filled is left out.

#include <cstdint>
#include <optional>

namespace efir {

class FrameSlots {
  public:
    // startTime: ns on the frames' clock; the rate in frames per second as a fraction.
    FrameSlots(int64_t startTime, int rateNumerator, int rateDenominator);

    struct Placement {
        int64_t slot = 0;     // the frame's own
        int64_t repeats = 0;  // empty slots just before it, for the frame before to fill
        int64_t origin = 0;   // ns on the frames' clock: when slot 0 was captured
    };
    // Where a frame captured at captureTime would go; nullopt when it is left out (captured
    // before the start, or its slot is filled). Nothing changes until fill.
    std::optional<Placement> place(int64_t captureTime) const;
    // The frame placed went into the file.
    void fill(const Placement& placement);

    // When a slot starts, ns from the start; before the first fill, slot 0 is at the start.
    int64_t time(int64_t slot) const;

  private:
    int64_t startTime_;
    int64_t rateNumerator_;
    int64_t rateDenominator_;
    std::optional<int64_t> origin_;  // set by the first fill
    std::optional<int64_t> last_;    // the last slot filled
};

}  // namespace efir
