#include "app/Lifecycle.h"

#include "app/ModeSwitch.h"
#include "controls/Display.h"
#include "controls/Picture.h"
#include "controls/Volume.h"
#include "radio/IoWdm.h"
#include "state/Views.h"
#include "tv/CaptureGraph.h"
#include "tv/Channels.h"

namespace efir {

void Form1Create(Context& ctx) {
    AppState& s = ctx.state;
    // Without a channel file the picture starts at the colour control's own values, so the
    // panel's creation can apply them and run to its end.
    const ColorValues initial;
    s.Stored.Brightness = initial.brightness;
    s.Stored.Contrast = initial.contrast;
    s.Stored.Gamma = initial.gamma;
    s.Stored.Hue = initial.hue;
    s.Stored.Saturation = initial.saturation;

    if (LoadChannelFile(s.Stored, ctx.channelFile)) takeOverStoredChannels(s);
    s.CurrentFrequency = s.Stored.Frequency;
    TVStart(ctx);
    s.TunerDevice = GetTunerDeviceHandle(&ctx.FilterGraph1.filter1().baseFilter());
    if (ctx.cardSound) ctx.cardSound->start();
}

void Form2Create(Context& ctx) {
    PanelView& panel = *ctx.Form2;
    try {
        VolumeSetUp(ctx);
        MonitorListSetUp(ctx);
        SetUpChannelButtons(ctx);
        ComboBox2Change(ctx);
        if (ctx.state.TvTuner) SetUpTvTuner(ctx, TunerSetUp::StartUp);
        SetReg(ctx);
        TrackPos(ctx);
    } catch (...) {
        // An error ends the creation, but the mode switch is attached all the same: without
        // it the tabs would only change the page for the whole run.
        panel.attachModeSwitch();
        throw;
    }
    panel.attachModeSwitch();
}

namespace {

// Away from the TV page the panel's close switches to TV, which applies the picture kept when
// the page was entered; the colour control there is not the TV's (on the Play page it holds the
// display's own values). So every close away from TV saves that kept picture.
bool closeSwitchesToTv(const Context& ctx) {
    const PanelView* panel = ctx.Form2;
    return panel != nullptr && panel->activePageIndex() != TuneModeTV &&
           panel->modeSwitchAttached();
}

}  // namespace

bool Form1Close(Context& ctx) {
    if (ctx.closed) return true;
    // First, so that the file is whole whatever the rest of the close meets.
    if (ctx.recording) ctx.recording->stopRecording();
    AppState& s = ctx.state;
    if (!closeSwitchesToTv(ctx)) SavReg(ctx);
    s.Stored.Channels = s.ChannelTable;
    s.Stored.Channel = static_cast<uint8_t>(s.CurrentChannel & 0xFF);
    try {
        SaveChannelFile(s.Stored, ctx.channelFile);
    } catch (const EInOutError& error) {
        throw ChannelFileNotSaved(error);
    }
    if (ctx.cardSound) ctx.cardSound->stop();
    ctx.FilterGraph1.stop();
    ctx.FilterGraph1.setActive(false);
    s.releaseGraphHandles();
    s.freeWorkingObjects();
    ctx.closed = true;
    return true;
}

bool Form2Close(Context& ctx) {
    if (ctx.closed) return true;
    if (ctx.recording) ctx.recording->stopRecording();
    PanelView& panel = *ctx.Form2;
    const bool pageChanges = panel.activePageIndex() != 0;
    panel.setActivePageIndex(0);
    if (pageChanges && panel.modeSwitchAttached()) PageControl1Change(ctx);
    return Form1Close(ctx);
}

ChannelFileRecord recordAtClose(Context& ctx) {
    const AppState& s = ctx.state;
    ChannelFileRecord record = s.Stored;
    // The panel's close goes through the switch to TV only from another page, and only once
    // the switch is attached; that switch applies the stored picture and stores the frequency.
    if (closeSwitchesToTv(ctx))
        record.Frequency = s.CurrentFrequency;
    else
        readPicture(ctx, record);
    record.Channels = s.ChannelTable;
    record.Channel = static_cast<uint8_t>(s.CurrentChannel & 0xFF);
    return record;
}

void saveAtSessionEnd(Context& ctx) {
    if (ctx.recording) ctx.recording->stopRecording();
    SaveChannelFile(recordAtClose(ctx), ctx.channelFile);
}

}  // namespace efir
