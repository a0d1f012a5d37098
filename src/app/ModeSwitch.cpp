/*
 * Moves the program from one page to another: PageControl1Change ends what belonged to the old
 * page, then runs the entry of the active one. Each entry stops the graph and sets it up for its
 * own use, with "Wait" as the caption meanwhile. The entries hand over through the stored
 * settings: SavReg keeps the picture when Radio or Play is entered and SetReg applies it on the
 * return to TV, while Stored.Frequency carries the radio frequency across.
 */
#include "app/ModeSwitch.h"

#include "controls/Picture.h"
#include "radio/RadioPanel.h"
#include "radio/TuneRadio.h"
#include "state/Views.h"
#include "tv/CaptureGraph.h"
#include "tv/Channels.h"

namespace efir {

namespace {

void showInWindowIfAway(Context& ctx) {
    if (ctx.Window1.fullScreenActive() || ctx.Window1.desktopActive()) ctx.Window1.showInWindow();
}

void enterTv(Context& ctx) {
    AppState& s = ctx.state;
    PanelView& panel = *ctx.Form2;
    panel.setCaption("Wait");
    ctx.FilterGraph1.stop();
    ctx.messages.processMessages();
    TVStart(ctx);
    // Kept for the next enterRadio, which tunes to the stored frequency and not to the current
    // one.
    s.Stored.Frequency = s.CurrentFrequency;
    ComboBox2Change(ctx);
    SetUpTvTuner(ctx, TunerSetUp::ReturnToTv);
    ctx.FilterGraph1.run();
    if (ctx.cardSound) ctx.cardSound->start();
    ctx.Form1->show();
    SetReg(ctx);
    panel.setCaption(s.PanelCaption);
    showInWindowIfAway(ctx);
    panel.setCheckBox1Checked(false);
    panel.setCheckBox1Enabled(true);
}

void enterRadio(Context& ctx) {
    AppState& s = ctx.state;
    PanelView& panel = *ctx.Form2;
    DeviceIo& io = ctx.driver.deviceIo();
    panel.setCaption("Wait");
    SavReg(ctx);
    ctx.Form1->hide();
    ctx.FilterGraph1.stop();
    TVStart(ctx);
    ctx.FilterGraph1.run();
    if (ctx.cardSound) ctx.cardSound->start();
    s.LastTvChannel = channelAt(s, s.CurrentChannel);
    // The driver may have programmed the chip for TV meanwhile: two tunings in other bands
    // make sure the stored frequency's band pair goes out again.
    s.CurrentFrequency = 6400;
    TuneRadio(s, io, s.CurrentFrequency);
    s.CurrentFrequency = 11020;
    TuneRadio(s, io, s.CurrentFrequency);
    ctx.sleeper.sleep(100);
    // The two detour tunings overwrote CurrentFrequency, so the wanted value must come from the
    // stored copy: with 10110 stored, the tunings are 6400, 11020 and then 10110.
    s.CurrentFrequency = s.Stored.Frequency;
    TuneRadio(s, io, s.CurrentFrequency);
    LabelPaint(ctx);
    panel.setCaption(s.PanelCaption);
}

void enterPlay(Context& ctx) {
    AppState& s = ctx.state;
    PanelView& panel = *ctx.Form2;
    panel.setCaption("Wait");
    SavReg(ctx);
    s.Stored.Frequency = s.CurrentFrequency;
    s.LastTvChannel = channelAt(s, s.CurrentChannel);
    ctx.messages.processMessages();
    // The file plays its own sound.
    if (ctx.cardSound) ctx.cardSound->stop();
    ctx.FilterGraph1.stop();
    ctx.FilterGraph1.setMode(GraphMode::Normal);
    showInWindowIfAway(ctx);
    const auto file = ctx.OpenDialog1.execute();
    if (!file) return;
    ctx.FilterGraph1.renderFile(*file);
    ctx.Form1->show();
    panel.setCaption(s.PanelCaption);
    panel.setCheckBox1Checked(false);
    panel.setCheckBox1Enabled(true);
}

}  // namespace

void PageControl1Change(Context& ctx) {
    PanelView& panel = *ctx.Form2;
    // A recording belongs to the page it was started on.
    if (ctx.recording) ctx.recording->stopRecording();
    panel.setTimer1Enabled(false);
    panel.setProgressPosition(0);
    // An index of -1 matches no branch, so only the steps above take effect.
    if (panel.activePageIndex() == TuneModeTV) enterTv(ctx);
    if (panel.activePageIndex() == TuneModeRadio) enterRadio(ctx);
    if (panel.activePageIndex() == TuneModePlay) enterPlay(ctx);
}

}  // namespace efir
