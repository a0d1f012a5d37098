/*
 * Drives tuner 0 of a node through V4L2 ioctls: a channel number becomes a carrier frequency, then
 * tuner units, then VIDIOC_S_FREQUENCY. putChannel and autoTune share tune(), which calls tuned_
 * only once the driver has accepted the frequency. open() reads the capability bits once, and they
 * fix the frequency unit and whether sound modes are offered for the object's life. The sound
 * methods ask the driver afresh on each call and keep no copy of its state.
 */
#include "platform/v4l2/V4l2TvTuner.h"

#include <linux/videodev2.h>

#include <iterator>
#include <string>
#include <utility>

#include "platform/ChannelPlan.h"

namespace efir::v4l2 {

namespace {

constexpr uint32_t kTuner = 0;
constexpr int32_t kTunerInputCable = 0;

// The audmode of each sound mode, in the modes' order.
constexpr uint32_t kAudmodes[] = {V4L2_TUNER_MODE_MONO, V4L2_TUNER_MODE_STEREO,
                                  V4L2_TUNER_MODE_LANG1, V4L2_TUNER_MODE_LANG2,
                                  V4L2_TUNER_MODE_LANG1_LANG2};

}  // namespace

uint32_t tunerUnits(int64_t hertz, bool lowUnits) {
    // 62.5 Hz is 1000/16 Hz; rounded to the nearest unit.
    const int64_t perUnit = lowUnits ? 1'000 : 1'000'000;
    // Adding half a unit before the division rounds to nearest for a frequency that is not
    // negative. 48,250,000 Hz gives 772 units of 62.5 kHz, or 772,000 with lowUnits. The product
    // needs 64 bits: hertz * 16 passes 32 bits from about 268 MHz.
    return static_cast<uint32_t>((hertz * 16 + perUnit / 2) / perUnit);
}

std::shared_ptr<V4l2TvTuner> V4l2TvTuner::open(std::shared_ptr<V4l2Device> device, Sleep sleep,
                                               SelectInput selectInput, Tuned tuned) {
    v4l2_tuner tuner{};
    tuner.index = kTuner;
    if (device->ioctl(VIDIOC_G_TUNER, &tuner) < 0) return nullptr;
    return std::shared_ptr<V4l2TvTuner>(new V4l2TvTuner(std::move(device), std::move(sleep),
                                                        std::move(selectInput), std::move(tuned),
                                                        tuner.capability));
}

V4l2TvTuner::V4l2TvTuner(std::shared_ptr<V4l2Device> device, Sleep sleep, SelectInput selectInput,
                         Tuned tuned, uint32_t capability)
    : device_(std::move(device)),
      sleep_(std::move(sleep)),
      selectInput_(std::move(selectInput)),
      tuned_(std::move(tuned)),
      lowUnits_((capability & V4L2_TUNER_CAP_LOW) != 0),
      soundModes_((capability &
                   (V4L2_TUNER_CAP_STEREO | V4L2_TUNER_CAP_LANG1 | V4L2_TUNER_CAP_LANG2)) != 0) {}

void V4l2TvTuner::putMode(int32_t) {}

void V4l2TvTuner::putCountryCode(int32_t) {}

void V4l2TvTuner::putInputType(int32_t index, int32_t type) {
    // Antenna and cable lead to the same selection; another index or type is ignored without an
    // error.
    if (index != 0 || (type != kTunerInputAntenna && type != kTunerInputCable)) return;
    selectInput_();
}

void V4l2TvTuner::putChannel(int32_t channel, int32_t, int32_t) {
    tune(channel);
}

void V4l2TvTuner::channelMinMax(int32_t& lowest, int32_t& highest) {
    lowest = channel_plan::kLowestChannel;
    highest = channel_plan::kHighestChannel;
}

void V4l2TvTuner::autoTune(int32_t channel, int32_t& found) {
    // Cleared first, so that a failed tune or a failed signal query reads as not found.
    found = 0;
    if (!tune(channel)) return;
    sleep_(kSettleTime);
    v4l2_tuner tuner{};
    tuner.index = kTuner;
    // The threshold itself counts as found: 0x8000 does, 0x7FFF does not.
    if (device_->ioctl(VIDIOC_G_TUNER, &tuner) == 0 && tuner.signal >= kFoundSignal) found = 1;
}

TvSubchannels V4l2TvTuner::received() {
    v4l2_tuner tuner{};
    tuner.index = kTuner;
    if (device_->ioctl(VIDIOC_G_TUNER, &tuner) < 0) return {};
    // SAP, beside a mono programme, has LANG2's bit.
    return {.mono = (tuner.rxsubchans & V4L2_TUNER_SUB_MONO) != 0,
            .stereo = (tuner.rxsubchans & V4L2_TUNER_SUB_STEREO) != 0,
            .lang1 = (tuner.rxsubchans & V4L2_TUNER_SUB_LANG1) != 0,
            .lang2 = (tuner.rxsubchans & V4L2_TUNER_SUB_LANG2) != 0};
}

void V4l2TvTuner::putSoundMode(TvSoundMode mode) {
    // S_TUNER takes the whole record: the driver's own values go back with the new mode.
    v4l2_tuner tuner{};
    tuner.index = kTuner;
    if (device_->ioctl(VIDIOC_G_TUNER, &tuner) < 0) return;
    // The enum's value is the index, so kAudmodes must keep an entry for each TvSoundMode, in the
    // same order.
    tuner.audmode = kAudmodes[static_cast<int>(mode)];
    device_->set(VIDIOC_S_TUNER, "VIDIOC_S_TUNER", "audmode " + std::to_string(tuner.audmode),
                 &tuner);
}

std::optional<TvSoundMode> V4l2TvTuner::soundMode() {
    v4l2_tuner tuner{};
    tuner.index = kTuner;
    if (device_->ioctl(VIDIOC_G_TUNER, &tuner) < 0) return std::nullopt;
    // The reverse of putSoundMode's lookup: the position in the table is the mode, and an audmode
    // the table lacks gives nullopt.
    for (int i = 0; i < static_cast<int>(std::size(kAudmodes)); ++i)
        if (kAudmodes[i] == tuner.audmode) return static_cast<TvSoundMode>(i);
    return std::nullopt;
}

bool V4l2TvTuner::tune(int32_t channel) {
    const auto carrier = channel_plan::visionCarrierHz(channel);
    if (!carrier) return false;
    v4l2_frequency frequency{};
    frequency.tuner = kTuner;
    frequency.type = V4L2_TUNER_ANALOG_TV;
    frequency.frequency = tunerUnits(*carrier, lowUnits_);
    if (device_->ioctl(VIDIOC_S_FREQUENCY, &frequency) < 0) return false;
    // Told only after the driver took the frequency, so a refused tune does not make the stream
    // discard frames of the unchanged channel.
    tuned_();
    return true;
}

}  // namespace efir::v4l2
