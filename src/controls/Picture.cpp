/*
 * Moves five picture values, unscaled, between the stored record, the window's colour control and
 * the panel's sliders. A slider move reaches the colour control only; Stored changes here through
 * SavReg alone, which reads the control back.
 */
#include "controls/Picture.h"

#include "state/Views.h"

namespace efir {

void SetReg(Context& ctx) {
    const ChannelFileRecord& s = ctx.state.Stored;
    ColorControl& cc = ctx.Window1.colorControl();
    cc.setBrightness(s.Brightness);
    cc.setContrast(s.Contrast);
    // If this setter raises on an out-of-range hue, brightness and contrast are already in effect
    // while saturation and gamma keep their old values.
    cc.setHue(s.Hue);
    cc.setSaturation(s.Saturation);
    cc.setGamma(s.Gamma);
}

void SavReg(Context& ctx) {
    readPicture(ctx, ctx.state.Stored);
}

void readPicture(Context& ctx, ChannelFileRecord& record) {
    ColorControl& cc = ctx.Window1.colorControl();
    record.Brightness = cc.brightness();
    record.Contrast = cc.contrast();
    record.Gamma = cc.gamma();
    record.Hue = cc.hue();
    record.Saturation = cc.saturation();
}

void TrackPos(Context& ctx) {
    const ChannelFileRecord& s = ctx.state.Stored;
    PanelView& panel = *ctx.Form2;
    panel.trackBar(1).setPosition(s.Brightness);
    panel.trackBar(2).setPosition(s.Contrast);
    panel.trackBar(3).setPosition(s.Gamma);
    panel.trackBar(4).setPosition(s.Hue);
    panel.trackBar(5).setPosition(s.Saturation);
}

void TrackBarChange(Context& ctx, int trackBar) {
    ColorControl& cc = ctx.Window1.colorControl();
    // The slider is looked up before the switch, so trackBar must name an existing one; 6 is read
    // but sets no picture value.
    const int32_t position = ctx.Form2->trackBar(trackBar).position();
    switch (trackBar) {
        case 1:
            cc.setBrightness(position);
            break;
        case 2:
            cc.setContrast(position);
            break;
        case 3:
            cc.setGamma(position);
            break;
        case 4:
            cc.setHue(position);
            break;
        case 5:
            cc.setSaturation(position);
            break;
    }
}

}  // namespace efir
