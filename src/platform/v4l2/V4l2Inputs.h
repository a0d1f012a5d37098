#pragma once
// A capture node's video inputs (VIDIOC_ENUMINPUT) and audio inputs (VIDIOC_ENUMAUDIO) with
// the physical connector each stands for.
//
// V4L2 names no connectors, so they are read from what it does say: a tuner input is the
// antenna's video; an audio input that a tuner input can take is the tuner's sound; the
// other video inputs are S-Video when their name says so and composite otherwise; other
// audio inputs are line inputs.

#include <cstdint>
#include <optional>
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
    bool standards = false;   // carries analogue video standards (a camera-style input does not)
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

// The video input a user chose by name (any case) or by number; empty: the input tuner 0
// feeds. nullopt when the node has no such input.
std::optional<uint32_t> chosenInput(const NodeInputs& inputs, const std::string& wanted);

// The driver's number of the chosen input; an input the node does not have is written to the
// standard error output, and the tuner's input taken instead. nullopt when neither is there.
std::optional<int> videoInputToSelect(const V4l2Device& device, const std::string& wanted);

// The node's current video input; -1 when it cannot be read.
int currentVideoInput(const V4l2Device& device);

// Selects the chosen input (VIDIOC_S_INPUT) unless it is the current one.
void selectVideoInput(const V4l2Device& device, const std::string& wanted);

}  // namespace efir::v4l2
