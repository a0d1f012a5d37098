/*
 * Reads a node's inputs, picks one from the user's text and switches the node to it. Each choice
 * starts from a fresh enumeration, and the text is resolved to the driver's own input number,
 * which is what the ioctl takes. A text that matches nothing falls back to the tuner's input, and
 * with none of those either the node is left as it is.
 */
#include "platform/v4l2/V4l2Inputs.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "platform/Crossbar.h"

namespace efir::v4l2 {

namespace {

std::string lower(std::string text) {
    // std::tolower is undefined for negative values, so each byte is passed as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool namesSVideo(const std::string& name) {
    const std::string l = lower(name);
    return l.find("s-video") != std::string::npos || l.find("svideo") != std::string::npos;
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
        in.standards = input.std != 0;
        in.type = in.tuner               ? PhysConn_Video_Tuner
                  : namesSVideo(in.name) ? PhysConn_Video_SVideo
                                         : PhysConn_Video_Composite;
        // The masks of all tuner inputs are joined, so the audio loop below needs this loop to
        // have finished.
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
        // The mask has 32 bits and a shift by 32 or more is undefined, hence the index check
        // first. With a mask of binary 10, audio input 1 is the tuner's sound and audio input 0 a
        // line input.
        in.type = audio.index < 32 && (tunerAudio >> audio.index & 1) ? PhysConn_Audio_Tuner
                                                                      : PhysConn_Audio_Line;
        inputs.audio.push_back(std::move(in));
    }
    return inputs;
}

std::optional<uint32_t> chosenInput(const NodeInputs& inputs, const std::string& wanted) {
    // Names are tried before numbers, so an input named "1" wins over the input numbered 1. The
    // first match in the driver's order is taken.
    for (const VideoInput& in : inputs.video)
        if (wanted.empty() ? in.tuner && in.tunerIndex == 0 : lower(in.name) == lower(wanted))
            return in.index;
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
    // The whole text must be a number: "2" passes, while "2x" stops short of the end and is
    // refused.
    if (wanted.empty() || error != std::errc() || end != wanted.data() + wanted.size())
        return std::nullopt;
    for (const VideoInput& in : inputs.video)
        if (in.index == number) return in.index;
    return std::nullopt;
}

std::optional<int> videoInputToSelect(const V4l2Device& device, const std::string& wanted) {
    const NodeInputs inputs = readInputs(device);
    auto index = chosenInput(inputs, wanted);
    if (!index && !wanted.empty()) {
        std::fprintf(stderr, "efir: %s has no video input '%s'; its tuner's input is used\n",
                     device.path().c_str(), wanted.c_str());
        // An empty text asks for the input of tuner 0.
        index = chosenInput(inputs, "");
    }
    if (!index) return std::nullopt;
    return static_cast<int>(*index);
}

int currentVideoInput(const V4l2Device& device) {
    int current = -1;
    return device.ioctl(VIDIOC_G_INPUT, &current) == 0 ? current : -1;
}

void selectVideoInput(const V4l2Device& device, const std::string& wanted) {
    auto index = videoInputToSelect(device, wanted);
    // A current input that cannot be read comes back as -1, which equals no listed number, so the
    // selection is then sent.
    if (!index || *index == currentVideoInput(device)) return;
    device.set(VIDIOC_S_INPUT, "VIDIOC_S_INPUT", std::to_string(*index), &*index);
}

}  // namespace efir::v4l2
