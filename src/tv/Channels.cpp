/*
 * Turns a channel position into a tuned channel: the position is looked up in the channel table,
 * the channel goes to the tuner, and the sound watch is told after it. Button clicks and the a and
 * z keys both set CurrentChannel first and then share one tuning step, which stops the graph
 * around the change. The scan rewrites the table from position 1 up and ends by tuning that
 * position.
 */
#include "tv/Channels.h"

#include <charconv>

#include "platform/Errors.h"
#include "state/Views.h"

namespace efir {

namespace {

AnalogVideoDecoder& decoderOf(Context& ctx) {
    AnalogVideoDecoder* decoder = ctx.FilterGraph1.filter1().baseFilter().analogVideoDecoder();
    if (!decoder) throw EInterfaceNotSupported();
    return *decoder;
}

// Standard, country and input as the system uses them: SECAM K, country 7, antenna.
void setStandardCountryInput(Context& ctx) {
    // Uses TvTuner without a check, so the caller must have found it set; a filter with no video
    // decoder throws before the tuner is touched.
    decoderOf(ctx).putTVFormat(kAnalogVideoSECAM_K);
    ctx.state.TvTuner->putCountryCode(7);
    ctx.state.TvTuner->putInputType(0, kTunerInputAntenna);
}

// The tuner takes the channel, and the watch hears of it.
void putChannel(Context& ctx, int32_t channel) {
    ctx.state.TvTuner->putChannel(channel, 0, 0);
    // Told only after the tuner has the channel, because TvSound reads the received sound from the
    // tuner at once.
    if (ctx.tvChannelWatch) ctx.tvChannelWatch->channelTuned(channel);
}

// SelectChannel from its second step: the position is already current.
void tuneCurrentPosition(Context& ctx) {
    AppState& s = ctx.state;
    ctx.FilterGraph1.stop();
    const int32_t channel = channelAt(s, s.CurrentChannel);
    // With no tuner the channel is still remembered and the graph still restarts.
    if (s.TvTuner) putChannel(ctx, channel);
    s.LastTvChannel = channel;
    ctx.FilterGraph1.run();
}

}  // namespace

void SetUpTvTuner(Context& ctx, TunerSetUp variant) {
    AppState& s = ctx.state;
    if (!s.TvTuner) return;
    if (variant == TunerSetUp::StartUp) {
        s.CurrentChannel = s.Stored.Channel;
        s.TvTuner->putMode(kTunerModeTV);
        setStandardCountryInput(ctx);
        const int32_t channel = channelAt(s, s.CurrentChannel);
        putChannel(ctx, channel);
        s.LastTvChannel = channel;
        return;
    }
    // Back to TV, the last channel itself is tuned, not looked up again by position.
    setStandardCountryInput(ctx);
    putChannel(ctx, s.LastTvChannel);
}

void SetUpChannelButtons(Context& ctx) {
    for (int n = 1; n <= kChannelButtons; ++n)
        ctx.Form2->setChannelButtonCaption(n, std::to_string(n));
}

void SpeedButton1Click(Context& ctx, const std::string& caption) {
    int32_t position = 0;
    const auto [end, error] =
        std::from_chars(caption.data(), caption.data() + caption.size(), position);
    // from_chars stops at the first character it cannot use: "12a" yields 12 with end at the "a",
    // so the second test is what rejects it.
    if (error != std::errc() || end != caption.data() + caption.size())
        throw Error("'" + caption + "' is not a valid integer value");
    SelectChannel(ctx, position);
}

void SelectChannel(Context& ctx, int32_t position) {
    ctx.state.CurrentChannel = position;
    tuneCurrentPosition(ctx);
}

void Window1KeyPress(Context& ctx, char key) {
    AppState& s = ctx.state;
    if (key == 'a') {
        // Steps wrap at the ends: with 14 channels, "a" on 14 goes to 1 and "z" on 1 goes to 14.
        s.CurrentChannel = s.CurrentChannel < s.ChannelCount ? s.CurrentChannel + 1 : 1;
    } else if (key == 'z') {
        s.CurrentChannel = s.CurrentChannel > 1 ? s.CurrentChannel - 1 : s.ChannelCount;
    } else {
        return;
    }
    tuneCurrentPosition(ctx);
}

void ScanChannels(Context& ctx, ScanProgress* progress) {
    AppState& s = ctx.state;
    if (s.TvTuner) {
        // A cancelled scan gives the old list back: a half-rewritten one would mix new
        // channels with stale ones at positions the user knows.
        const auto tableBefore = s.ChannelTable;
        const int32_t countBefore = s.ChannelCount;
        // An empty range to start with: if the tuner leaves both values alone, the loop does not
        // run.
        int32_t lowest = 0, highest = -1;
        s.TvTuner->channelMinMax(lowest, highest);
        // The position, counted from 1, for the next channel found: the first goes to
        // ChannelTable[0] and makes this 2, so next - 1 is the number stored so far.
        int32_t next = 1;
        bool cancelled = false;
        for (int32_t c = lowest; c <= highest; ++c) {
            if (progress && !progress->step(c, lowest, highest, next - 1)) {
                cancelled = true;
                break;
            }
            int32_t found = 0;
            s.TvTuner->autoTune(c, found);
            // The table has 100 positions: channels found beyond them are not stored.
            if (found == 1 && next <= kChannelPositions) s.ChannelTable[next++ - 1] = c;
        }
        if (cancelled) {
            s.ChannelTable = tableBefore;
            s.ChannelCount = countBefore;
        }
        // The search has moved the tuner, so it is put on position 1, after a cancel taken from
        // the restored table.
        putChannel(ctx, channelAt(s, 1));
        if (cancelled) return;
    }
    recountChannels(s);
}

void ScanWithProgress(Context& ctx) {
    ctx.Form2->runScan([&ctx](ScanProgress& progress) { ScanChannels(ctx, &progress); });
}

}  // namespace efir
