#pragma once
// The five picture settings between the stored copy, the colour control and the sliders.

#include "state/Context.h"

namespace efir {

// Stored picture settings -> colour control, in the order brightness, contrast, hue,
// saturation, gamma; stops at the first rejected value.
void SetReg(Context& ctx);
// Colour control -> stored picture settings.
void SavReg(Context& ctx);
// The colour control's current values into a record's picture settings (SavReg does it for
// Stored).
void readPicture(Context& ctx, ChannelFileRecord& record);
// Stored picture settings -> TrackBar1..TrackBar5.
void TrackPos(Context& ctx);

// The sliders' change handlers: TrackBar1 brightness, 2 contrast, 3 gamma, 4 hue,
// 5 saturation.
void TrackBarChange(Context& ctx, int trackBar);

// The picture sliders' ranges, TrackBar1..TrackBar5.
struct SliderRange {
    int32_t minimum, maximum;
};
inline constexpr SliderRange kPictureSliderRanges[] = {
    {0, 10000}, {0, 20000}, {1, 500}, {-180, 180}, {0, 20000}};

}  // namespace efir
