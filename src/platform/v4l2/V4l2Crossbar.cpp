/*
 * Maps the flat pin numbers of a crossbar onto the node's separate lists of video and audio
 * inputs. The lists are handed over at construction and not read again, and pin counts, connector
 * types and routes are all worked out from them, so the numbering holds for the object's life.
 */
#include "platform/v4l2/V4l2Crossbar.h"

#include <linux/videodev2.h>

#include <utility>

namespace efir::v4l2 {

namespace {

constexpr int32_t kVideoOutput = 0;
constexpr int32_t kAudioOutput = 1;

}  // namespace

V4l2Crossbar::V4l2Crossbar(std::shared_ptr<V4l2Device> device, NodeInputs inputs)
    : device_(std::move(device)), inputs_(std::move(inputs)) {}

void V4l2Crossbar::getPinCounts(int32_t& outputs, int32_t& inputs) {
    outputs = inputs_.audio.empty() ? 1 : 2;
    inputs = static_cast<int32_t>(inputs_.video.size() + inputs_.audio.size());
}

int32_t V4l2Crossbar::pinPhysicalType(bool isInput, int32_t index) {
    const auto videoCount = static_cast<int32_t>(inputs_.video.size());
    const auto audioCount = static_cast<int32_t>(inputs_.audio.size());
    if (!isInput) {
        if (index == kVideoOutput) return PhysConn_Video_VideoDecoder;
        if (index == kAudioOutput && audioCount > 0) return PhysConn_Audio_AudioDecoder;
        return 0;
    }
    if (index >= 0 && index < videoCount) return inputs_.video[index].type;
    // With 3 video and 2 audio inputs, pins 0 to 2 are video and pin 4 is audio entry 4 - 3 = 1.
    if (index >= videoCount && index < videoCount + audioCount)
        return inputs_.audio[index - videoCount].type;
    return 0;
}

void V4l2Crossbar::route(int32_t output, int32_t input) {
    const auto videoCount = static_cast<int32_t>(inputs_.video.size());
    const auto audioCount = static_cast<int32_t>(inputs_.audio.size());
    if (output == kVideoOutput && input >= 0 && input < videoCount) {
        // The driver takes its own input number, not the pin's position in the list.
        int index = static_cast<int>(inputs_.video[input].index);
        device_->ioctl(VIDIOC_S_INPUT, &index);
        return;
    }
    if (output == kAudioOutput && input >= videoCount && input < videoCount + audioCount) {
        v4l2_audio audio{};
        audio.index = inputs_.audio[input - videoCount].index;
        device_->ioctl(VIDIOC_S_AUDIO, &audio);
    }
}

}  // namespace efir::v4l2
