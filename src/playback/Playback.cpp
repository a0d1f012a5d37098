/*
 * Handles the buttons, bar and timer of the playback page by driving one filter graph and its
 * seeking interface. Play derives TimePerPixel from the stop position and the bar's width; a click
 * multiplies by it to seek, and the timer divides by it to draw progress. Play must therefore run
 * before clicks and ticks match the open file.
 */
#include "playback/Playback.h"

#include "state/Views.h"

namespace efir {

void RzRapidFireButton1Click(Context& ctx) {
    PanelView& panel = *ctx.Form2;
    FilterGraph& graph = ctx.FilterGraph1;
    panel.setTimer1Enabled(false);
    panel.setProgressPosition(0);
    ctx.messages.processMessages();
    graph.stop();
    graph.disconnectAll();
    graph.setActive(false);
    const auto file = ctx.OpenDialog1.execute();
    // Cancelling leaves the graph stopped, disconnected and inactive, because the previous file
    // was taken down before the dialog opened.
    if (!file) return;
    graph.setActive(true);
    ctx.messages.processMessages();
    graph.renderFile(*file);
    ctx.messages.processMessages();
}

void RzRapidFireButton2Click(Context& ctx) {
    PanelView& panel = *ctx.Form2;
    FilterGraph& graph = ctx.FilterGraph1;
    if (graph.duration() == 0) return;
    graph.run();
    int64_t stop = 0;
    if (MediaSeeking* seeking = graph.seeking()) stop = seeking->getStopPosition();
    const int32_t width = panel.progressWidth();
    panel.setProgressMaximum(width);
    // A stop position of 6,000,000,000 on a 300-pixel bar gives 20,000,000 per pixel, so a click
    // at x = 150 seeks to 3,000,000,000. A zero width keeps the earlier value instead of dividing
    // by zero.
    if (width != 0) ctx.state.TimePerPixel = stop / int64_t{width};
    panel.setTimer1Enabled(true);
}

void RzRapidFireButton3Click(Context& ctx) {
    PanelView& panel = *ctx.Form2;
    ctx.FilterGraph1.stop();
    if (MediaSeeking* seeking = ctx.FilterGraph1.seeking()) {
        const int64_t stop = seeking->getStopPosition();
        // Only the current position moves, back to 0; NoPositioning leaves the stop position
        // alone.
        seeking->setPositions(0, AM_SEEKING_AbsolutePositioning, stop, AM_SEEKING_NoPositioning);
    }
    panel.setProgressPosition(0);
    panel.setTimer1Enabled(false);
}

void RzRapidFireButton4Click(Context& ctx) {
    ctx.FilterGraph1.pause();
}

void ProgressBar1MouseDown(Context& ctx, int32_t x) {
    MediaSeeking* seeking = ctx.FilterGraph1.seeking();
    if (!seeking) return;
    const int64_t stop = seeking->getStopPosition();
    seeking->setPositions(int64_t{x} * ctx.state.TimePerPixel, AM_SEEKING_AbsolutePositioning, stop,
                          AM_SEEKING_NoPositioning);
}

void Timer1Timer(Context& ctx) {
    MediaSeeking* seeking = ctx.FilterGraph1.seeking();
    // With no time per pixel there is no position to show: the bar stays as it is.
    if (!seeking || ctx.state.TimePerPixel == 0) return;
    int64_t current = 0, stop = 0;
    seeking->getPositions(current, stop);
    ctx.Form2->setProgressPosition(static_cast<int32_t>(current / ctx.state.TimePerPixel));
}

}  // namespace efir
