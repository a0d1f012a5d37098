#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "platform/gst/SoundClock.h"

namespace efir {
namespace {

constexpr int64_t kStart = 1'000'000'000'000;  // ns
constexpr int kRate = 48000;
constexpr int kBlock = 960;  // frames, 20 ms

// A device whose crystal is off by ppm, delivering blocks whose capture times scatter by up to
// ±jitter ns, fed to a SoundClock as the recorder does. The resampler is modelled exactly: it
// makes outRate/inRate output frames of every frame it is fed.
class Device {
  public:
    Device(double ppm, int64_t jitter) : framesPerSecond_(kRate * (1 + ppm * 1e-6)) {
        if (jitter > 0) jitter_ = std::uniform_int_distribution<int64_t>(-jitter, jitter);
    }

    // When device frame `frame` was captured: seconds after the start, exactly.
    double timeOf(int64_t frame) const { return frame / framesPerSecond_; }
    double secondsDelivered() const { return timeOf(frame_); }
    // Where the output should stand at `seconds` after the start: output frame 0 is the first
    // block's capture time, as scattered as the others.
    static double outputAt(const SoundClock& clock, double seconds) {
        return (seconds - *clock.origin() / 1e9) * kRate;
    }

    // The blocks of the next `seconds`; returns the output position of device frame `mark`
    // when it is among them.
    std::optional<double> run(SoundClock& clock, double seconds, int64_t mark = -1) {
        std::optional<double> marked;
        const int64_t end = frame_ + std::llround(seconds * framesPerSecond_);
        for (; frame_ < end; frame_ += kBlock) {
            const int64_t captured =
                kStart + std::llround(timeOf(frame_) * 1e9) + (jitter_ ? (*jitter_)(random_) : 0);
            const SoundClock::Step step = clock.next(captured, kBlock, kRate);
            const double ratio = static_cast<double>(step.outRate) / step.inRate;
            output_ += step.silence * ratio;
            if (mark >= frame_ + step.skip && mark < frame_ + kBlock)
                marked = output_ + (mark - frame_ - step.skip) * ratio;
            output_ += (kBlock - step.skip) * ratio;
        }
        return marked;
    }

    // Frames lost by the device: time goes on, no blocks come.
    void lose(int64_t frames) { frame_ += frames; }
    double output() const { return output_; }

  private:
    double framesPerSecond_;
    std::optional<std::uniform_int_distribution<int64_t>> jitter_;
    std::mt19937_64 random_{42};
    int64_t frame_ = 0;
    double output_ = 0;
};

TEST(SoundClock, AnHourOfAFastOrSlowDeviceStaysOnTheClock) {
    struct Case {
        double ppm;
        int64_t jitter;  // ns
    } cases[] = {{100, 0}, {-100, 0}, {100, 3'000'000}, {-100, 3'000'000}, {0, 3'000'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ppm << " ppm, jitter " << c.jitter << " ns");
        SoundClock clock(kStart, kRate);
        Device device(c.ppm, c.jitter);
        device.run(clock, 3590);
        // A click ten seconds before the end.
        const int64_t click = std::llround((3600 - 0.1) * kRate * (1 + c.ppm * 1e-6) - 5 * kRate);
        const auto clickAt = device.run(clock, 10, click);
        ASSERT_TRUE(clickAt);
        EXPECT_NEAR(*clickAt, device.outputAt(clock, device.timeOf(click)), kRate / 1000);  // 1 ms
        EXPECT_NEAR(device.output(), device.outputAt(clock, device.secondsDelivered()), 5);
    }
}

TEST(SoundClock, SoundBeforeTheStartIsLeftOut) {
    SoundClock clock(kStart, kRate);
    // One block wholly before the start, one across it: its first 100 frames are left out.
    EXPECT_EQ(clock.next(kStart - 30'000'000, kBlock, kRate).skip, kBlock);
    EXPECT_FALSE(clock.origin());
    const auto step = clock.next(kStart - 100 * 1'000'000'000LL / kRate, kBlock, kRate);
    EXPECT_EQ(step.skip, 100);
    EXPECT_EQ(step.silence, 0);
    EXPECT_NEAR(step.inRate, step.outRate, 1);
    EXPECT_EQ(clock.origin(), 0);
}

TEST(SoundClock, TheFirstBlockKeptSetsTheOrigin) {
    SoundClock clock(kStart, kRate);
    clock.next(kStart + 250'000'000, kBlock, kRate);
    EXPECT_EQ(clock.origin(), 250'000'000);
}

TEST(SoundClock, FramesTheDeviceLostBecomeSilence) {
    SoundClock clock(kStart, kRate);
    Device device(100, 1'000'000);
    device.run(clock, 120);
    device.lose(25 * kBlock);  // half a second
    const int64_t click = std::llround(device.secondsDelivered() * kRate * 1.0001) + 5 * kRate;
    const auto clickAt = device.run(clock, 60, click);
    ASSERT_TRUE(clickAt);
    EXPECT_NEAR(*clickAt, device.outputAt(clock, device.timeOf(click)), kRate / 1000);
    EXPECT_NEAR(device.output(), device.outputAt(clock, device.secondsDelivered()), 5);
}

}  // namespace
}  // namespace efir
