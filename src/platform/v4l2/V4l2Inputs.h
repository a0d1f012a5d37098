#pragma once
// A capture node's video inputs (VIDIOC_ENUMINPUT) and audio inputs (VIDIOC_ENUMAUDIO) with
// the physical connector each stands for.
//
// V4L2 names no connectors, so they are read from what it does say: a tuner input is the
// antenna's video; an audio input that a tuner input can take is the tuner's sound; the
// other video inputs are S-Video when their name says so and composite otherwise; other
// audio inputs are line inputs.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/v4l2/V4l2Device.h"

namespace efir::v4l2 {

struct VideoInput {
    uint32_t index = 0;  // the driver's input number
    std::string name;
    int32_t type = 0;  // PhysicalConnector
    bool tuner = false;
    uint32_t tunerIndex = 0;  // the tuner that feeds it, when tuner
};

struct AudioInput {
    uint32_t index = 0;  // the driver's audio input number
    std::string name;
    int32_t type = 0;  // PhysicalConnector
};

struct NodeInputs {
    std::vector<VideoInput> video;
    std::vector<AudioInput> audio;
};

NodeInputs readInputs(const V4l2Device& device);

}  // namespace efir::v4l2
