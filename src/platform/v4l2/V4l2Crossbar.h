#pragma once
// The crossbar of a capture node. Output 0 is the video decoder, fed by the video inputs;
// output 1, there when the node has audio inputs, is the audio decoder, fed by the audio
// inputs. Inputs are numbered video inputs first, then audio inputs, each in the driver's
// order. Routing selects the input on the node (VIDIOC_S_INPUT, VIDIOC_S_AUDIO); a route that
// does not fit the output is refused and changes nothing. GUI thread.

#include <memory>

#include "platform/Crossbar.h"
#include "platform/v4l2/V4l2Device.h"
#include "platform/v4l2/V4l2Inputs.h"

namespace efir::v4l2 {

class V4l2Crossbar : public Crossbar {
  public:
    V4l2Crossbar(std::shared_ptr<V4l2Device> device, NodeInputs inputs);

    void getPinCounts(int32_t& outputs, int32_t& inputs) override;
    int32_t pinPhysicalType(bool isInput, int32_t index) override;
    void route(int32_t output, int32_t input) override;

  private:
    std::shared_ptr<V4l2Device> device_;
    NodeInputs inputs_;
};

}  // namespace efir::v4l2
