#include "controls/Volume.h"

#include "state/Views.h"

namespace efir {

void Mix1ControlChange(Context& ctx) {
    Slider& slider = ctx.Form2->trackBar(6);
    slider.setChangeHandlerAttached(false);
    ctx.Mix1.readVolume(0, -1, ctx.state.Volume);
    // A mono output has no second channel (right reads -1): the slider shows the one it has
    // instead of sticking at 0.
    const VolumeReading& v = ctx.state.Volume;
    slider.setPosition(v.right == -1 ? v.left : v.right);
    slider.setChangeHandlerAttached(true);
}

void VolumeSetUp(Context& ctx) {
    ctx.Form2->trackBar(6).setMaximum(65535);
    Mix1ControlChange(ctx);
}

void TrackBar6Change(Context& ctx) {
    const int32_t position = ctx.Form2->trackBar(6).position();
    ctx.Mix1.setVolume(0, -1, position, position, -1);
}

}  // namespace efir
