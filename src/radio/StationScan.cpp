/*
 * Sweeps the radio band from its bottom to its end by running one non-wrapping RadioSeek after
 * another, since a seek ends at each station it finds. The caller drives it through step() until
 * Over.
 */
#include "radio/StationScan.h"

#include "radio/TuneRadio.h"

namespace efir {

StationScan::StationScan(AppState& state, DeviceIo& io, RadioReceiver& receiver)
    : state_(state),
      io_(io),
      receiver_(receiver),
      band_(receiver.band()),
      start_(state.CurrentFrequency) {
    // start_ was taken before this call, which overwrites CurrentFrequency, the point the seek
    // begins from.
    TuneRadio(state_, io_, band_.low);
    seek_ = std::make_unique<RadioSeek>(state_, io_, receiver_, +1, false);
}

StationScan::Tick StationScan::step() {
    if (over_) return Tick::Over;
    if (resume_) {
        // On from the station, now that the caller has had its name.
        resume_ = false;
        // The new seek starts from CurrentFrequency, which the last one left on the peak, and does
        // not find that station again.
        seek_ = std::make_unique<RadioSeek>(state_, io_, receiver_, +1, false);
        return Tick::Seeking;
    }
    if (seek_->step()) return Tick::Seeking;
    if (const auto found = seek_->station()) {
        station_ = *found;
        resume_ = true;
        return Tick::Found;
    }
    cancel();
    return Tick::Over;
}

int StationScan::percent() const {
    if (band_.high <= band_.low) return 100;
    return static_cast<int>(int64_t{seek_->frequency() - band_.low} * 100 /
                            (band_.high - band_.low));
}

void StationScan::cancel() {
    if (over_) return;
    over_ = true;
    TuneRadio(state_, io_, start_);
}

}  // namespace efir
