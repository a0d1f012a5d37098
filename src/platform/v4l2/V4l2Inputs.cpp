#include "platform/v4l2/V4l2Inputs.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>

#include "platform/Crossbar.h"

namespace efir::v4l2 {

namespace {

bool namesSVideo(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("s-video") != std::string::npos || name.find("svideo") != std::string::npos;
}

}  // namespace

NodeInputs readInputs(const V4l2Device& device) {
    NodeInputs inputs;
    uint32_t tunerAudio = 0;  // bit a: a tuner input can take audio input a
    for (uint32_t i = 0;; ++i) {
        v4l2_input input{};
        input.index = i;
        if (device.ioctl(VIDIOC_ENUMINPUT, &input) < 0) break;
        VideoInput in;
        in.index = input.index;
        in.name = kernelText(input.name, sizeof input.name);
        in.tuner = input.type == V4L2_INPUT_TYPE_TUNER;
        in.tunerIndex = input.tuner;
        in.type = in.tuner               ? PhysConn_Video_Tuner
                  : namesSVideo(in.name) ? PhysConn_Video_SVideo
                                         : PhysConn_Video_Composite;
        if (in.tuner) tunerAudio |= input.audioset;
        inputs.video.push_back(std::move(in));
    }
    for (uint32_t i = 0;; ++i) {
        v4l2_audio audio{};
        audio.index = i;
        if (device.ioctl(VIDIOC_ENUMAUDIO, &audio) < 0) break;
        AudioInput in;
        in.index = audio.index;
        in.name = kernelText(audio.name, sizeof audio.name);
        in.type = audio.index < 32 && (tunerAudio >> audio.index & 1) ? PhysConn_Audio_Tuner
                                                                      : PhysConn_Audio_Line;
        inputs.audio.push_back(std::move(in));
    }
    return inputs;
}

}  // namespace efir::v4l2
