/*
 * Holds each output's route as an optional input index, so an unrouted output stays distinct from
 * one fed by input 0. The constructor sets the power-on routes; route() changes one and then works
 * out tunerAudioRouted_, the value other threads may read. sourceTypeFor() follows an output's
 * index back to the type of its input.
 */
#include "platform/sim/SimCrossbar.h"

#include <algorithm>
#include <string>
#include <utility>

namespace efir::sim {

namespace {

bool isAudio(int32_t type) {
    return type >= PhysConn_Audio_Tuner;
}

}  // namespace

// routes_ is sized from the member outputs_, as the parameter has been moved from by then; this
// relies on outputs_ being declared before routes_.
SimCrossbar::SimCrossbar(std::vector<int32_t> outputs, std::vector<int32_t> inputs, SimTrace& trace)
    : outputs_(std::move(outputs)),
      inputs_(std::move(inputs)),
      routes_(outputs_.size()),
      trace_(trace) {
    const auto firstVideo =
        std::find_if(inputs_.begin(), inputs_.end(), [](int32_t type) { return !isAudio(type); });
    if (firstVideo == inputs_.end()) return;
    for (size_t o = 0; o < outputs_.size(); ++o)
        if (!isAudio(outputs_[o])) routes_[o] = static_cast<int32_t>(firstVideo - inputs_.begin());
}

void SimCrossbar::getPinCounts(int32_t& outputs, int32_t& inputs) {
    outputs = static_cast<int32_t>(outputs_.size());
    inputs = static_cast<int32_t>(inputs_.size());
}

int32_t SimCrossbar::pinPhysicalType(bool isInput, int32_t index) {
    const std::vector<int32_t>& pins = isInput ? inputs_ : outputs_;
    if (index < 0 || index >= static_cast<int32_t>(pins.size())) return 0;
    return pins[index];
}

void SimCrossbar::route(int32_t output, int32_t input) {
    if (output < 0 || output >= static_cast<int32_t>(outputs_.size())) return;
    if (input < 0 || input >= static_cast<int32_t>(inputs_.size())) return;
    trace_.line("crossbar Route " + std::to_string(output) + " " + std::to_string(input));
    routes_[output] = input;
    // Worked out over the whole list, since the change may also have cut the tuner off: moving the
    // audio decoder's output from the tuner to a line input turns this false.
    bool routed = false;
    for (size_t o = 0; o < outputs_.size(); ++o)
        if (outputs_[o] == PhysConn_Audio_AudioDecoder && routes_[o] &&
            inputs_[*routes_[o]] == PhysConn_Audio_Tuner)
            routed = true;
    tunerAudioRouted_ = routed;
}

int32_t SimCrossbar::sourceTypeFor(int32_t outputType) const {
    for (size_t o = 0; o < outputs_.size(); ++o)
        if (outputs_[o] == outputType) return routes_[o] ? inputs_[*routes_[o]] : 0;
    return 0;
}

}  // namespace efir::sim
