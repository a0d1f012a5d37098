#pragma once
// TV channels: tuner set-up, the fourteen buttons, a/z stepping and the automatic scan.

#include <string>

#include "state/Context.h"
#include "state/Views.h"

namespace efir {

enum class TunerSetUp { StartUp, ReturnToTv };

void SetUpTvTuner(Context& ctx, TunerSetUp variant);
// Captions "1".."14" on SpeedButton1..SpeedButton14.
void SetUpChannelButtons(Context& ctx);
// The shared click handler: the caption names the position.
void SpeedButton1Click(Context& ctx, const std::string& caption);
void SelectChannel(Context& ctx, int32_t position);
// Forward on "a", back on "z" (lower case only); any other key does nothing.
void Window1KeyPress(Context& ctx, char key);
// Scans the tuner's whole range into the channel table, with the progress box.
void ScanWithProgress(Context& ctx);
void ScanChannels(Context& ctx, ScanProgress* progress);

inline constexpr int kChannelButtons = 14;

}  // namespace efir
