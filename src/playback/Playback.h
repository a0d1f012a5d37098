#pragma once
// The "Play" page: open, play, stop, pause, click-to-seek and the progress tick.

#include "state/Context.h"

namespace efir {

void RzRapidFireButton1Click(Context& ctx);  // open
void RzRapidFireButton2Click(Context& ctx);  // play
void RzRapidFireButton3Click(Context& ctx);  // stop
void RzRapidFireButton4Click(Context& ctx);  // pause
// x: the pointer's position inside the bar, pixels from its left edge.
void ProgressBar1MouseDown(Context& ctx, int32_t x);
void Timer1Timer(Context& ctx);

}  // namespace efir
