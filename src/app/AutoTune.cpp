/*
 * Scans for channels first, then on the Radio page clears LastBandPair and tunes the radio to
 * CurrentFrequency again.
 */
#include "app/AutoTune.h"

#include "radio/TuneRadio.h"
#include "state/Views.h"
#include "tv/Channels.h"

namespace efir {

void N1Click(Context& ctx) {
    AppState& s = ctx.state;
    ScanWithProgress(ctx);
    if (ctx.Form2->activePageIndex() == TuneModeRadio) {
        s.LastBandPair = 0;
        TuneRadio(s, ctx.driver.deviceIo(), s.CurrentFrequency);
    }
}

}  // namespace efir
