/*
 * Picks the sound mode for the tuned channel from what the tuner reports and what the user chose
 * for that channel number. A tune sets the mode at once and starts a limited run of polls, which
 * set it again as the report changes. After each setting the mode is read back from the tuner, and
 * the listener is told.
 */
#include "tv/TvSound.h"

#include "platform/UiText.h"

namespace efir {

bool carries(const TvSubchannels& received, TvSoundMode mode) {
    switch (mode) {
        case TvSoundMode::Mono:
            return received.mono || received.stereo;
        case TvSoundMode::Stereo:
            return received.stereo;
        case TvSoundMode::Lang1:
            return received.lang1 || received.lang2;
        case TvSoundMode::Lang2:
        case TvSoundMode::Lang1Lang2:
            return received.lang2;
    }
    return false;
}

std::optional<TvSoundMode> bestSoundMode(const TvSubchannels& received) {
    // A second language is tested first, so a report with both lang2 and stereo gives Lang1; lang1
    // alone comes last, after mono.
    if (received.lang2) return TvSoundMode::Lang1;
    if (received.stereo) return TvSoundMode::Stereo;
    if (received.mono) return TvSoundMode::Mono;
    if (received.lang1) return TvSoundMode::Lang1;
    return std::nullopt;
}

std::optional<TvSoundMode> soundModeFor(const TvSubchannels& received,
                                        std::optional<TvSoundMode> chosen) {
    // A choice the channel does not carry now is passed over, not erased: it applies again once a
    // later read reports it.
    if (chosen && carries(received, *chosen)) return chosen;
    return bestSoundMode(received);
}

std::string soundText(const TvSubchannels& received) {
    if (received.lang2) return EFIR_TEXT("efir", "2 языка");
    if (received.stereo) return EFIR_TEXT("efir", "стерео");
    return {};
}

void TvSound::channelTuned(int32_t channel) {
    channel_ = channel;
    // A new tune starts the full count again, even in the middle of the previous channel's reads.
    pollsLeft_ = kPollReads;
    apply(true);
    changed();
}

void TvSound::poll() {
    if (pollsLeft_ == 0) return;
    --pollsLeft_;
    apply(false);
    changed();
}

void TvSound::choose(TvSoundMode mode) {
    TvSoundModes* tuner = modes();
    if (!tuner) return;
    // Channel 0 is no channel: an empty position keeps no choice.
    if (channel_ > 0) choices_[channel_] = mode;
    tuner->putSoundMode(mode);
    mode_ = tuner->soundMode();
    changed();
}

TvSoundModes* TvSound::modes() const {
    return state_.TvTuner ? state_.TvTuner->soundModes() : nullptr;
}

void TvSound::apply(bool force) {
    TvSoundModes* tuner = modes();
    if (!tuner) {
        received_ = {};
        mode_.reset();
        // Without sound modes there is nothing to wait for, so polling ends here.
        pollsLeft_ = 0;
        return;
    }
    received_ = tuner->received();
    const auto choice = choices_.find(channel_);
    const std::optional<TvSoundMode> wanted = soundModeFor(
        received_, choice == choices_.end() ? std::nullopt : std::optional(choice->second));
    // Nothing received yet: the mode stays until the channel says what it carries.
    if (wanted && (force || wanted != mode_)) tuner->putSoundMode(*wanted);
    mode_ = tuner->soundMode();
}

void TvSound::changed() const {
    if (changed_) changed_();
}

}  // namespace efir
