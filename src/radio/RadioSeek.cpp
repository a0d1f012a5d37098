#include "radio/RadioSeek.h"

#include <algorithm>

#include "radio/TuneRadio.h"

namespace efir {

namespace {

constexpr int32_t kStep = 5;        // 10 kHz units: 50 kHz
constexpr int kStationSignal = 50;  // %

}  // namespace

RadioSeek::RadioSeek(AppState& state, DeviceIo& io, RadioReceiver& receiver, int direction,
                     bool wrap)
    : state_(state),
      io_(io),
      receiver_(receiver),
      direction_(direction < 0 ? -1 : 1),
      wrap_(wrap),
      band_(receiver.band()),
      start_(std::clamp(state.CurrentFrequency, band_.low, band_.high)),
      current_(start_),
      stepsLeft_((band_.high - band_.low) / kStep + 1) {
    // A station where the seek starts is left behind, not found again.
    beforeSignal_ = start_ == state.CurrentFrequency ? receiver.signal().value_or(0) : 0;
    previousSignal_ = beforeSignal_;
    int32_t first = current_ + direction_ * kStep;
    if (first > band_.high || first < band_.low) {
        if (!wrap_) {
            over_ = true;
            return;
        }
        first = direction_ > 0 ? band_.low : band_.high;
    }
    tune(first);
}

void RadioSeek::tune(int32_t frequency) {
    current_ = frequency;
    TuneRadio(state_, io_, frequency);
}

bool RadioSeek::step() {
    if (over_) return false;
    const int signal = receiver_.signal().value_or(0);
    // The frequency before was a peak: at least its neighbour behind, more than the one ahead.
    if (previous_ && previousSignal_ >= kStationSignal && previousSignal_ >= beforeSignal_ &&
        previousSignal_ > signal) {
        station_ = *previous_;
        tune(*previous_);
        over_ = true;
        return false;
    }
    beforeSignal_ = previousSignal_;
    previous_ = current_;
    previousSignal_ = signal;

    int32_t next = current_ + direction_ * kStep;
    if (next > band_.high || next < band_.low) {
        if (!wrap_) {
            // Nothing lies beyond the end: a station there has its peak on it.
            if (previousSignal_ >= kStationSignal && previousSignal_ >= beforeSignal_)
                station_ = current_;
            over_ = true;
            return false;
        }
        next = direction_ > 0 ? band_.low : band_.high;
    }
    if (--stepsLeft_ <= 0) {
        tune(start_);
        over_ = true;
        return false;
    }
    tune(next);
    return true;
}

}  // namespace efir
