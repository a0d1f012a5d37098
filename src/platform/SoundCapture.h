#pragma once
// The card's sound as it is captured, handed on in blocks with the time each was captured, so
// that a recording keeps it in sync with the picture.

#include <cstdint>
#include <functional>

namespace efir {

struct SoundBlock {
    const int16_t* samples = nullptr;  // interleaved, channels per frame
    int frames = 0;                    // sample frames in the block
    int rate = 0;                      // frames per second, as the device counts them
    int channels = 0;
    // When the first frame was captured: ns on CLOCK_MONOTONIC, the clock of the picture's
    // captureTime. A device whose own clock runs fast or slow gives more or fewer frames per
    // second of this clock than rate says.
    int64_t captureTime = 0;
};

class SoundCapture {
  public:
    virtual ~SoundCapture() = default;
    // Must hand every block captured from now on to listener, on a thread of its own, until
    // stopListening() returns; a second listen replaces the listener. The sound keeps playing
    // as before.
    virtual void listen(std::function<void(const SoundBlock&)> listener) = 0;
    virtual void stopListening() = 0;
    // What the blocks will carry: frames per second and channels.
    virtual int rate() const = 0;
    virtual int channels() const = 0;
};

}  // namespace efir
