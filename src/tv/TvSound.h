#pragma once
// TV sound: which of the "Звук" items a channel carries, the best of them, and the user's
// choice, kept by channel number (a scan moves channels to other positions, not to other
// numbers). Real tuners report a channel's sound some time after the tune, so the report is
// read again for a while after each one; the panel's timer drives those reads.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/TvSoundModes.h"
#include "state/AppState.h"
#include "state/Context.h"

namespace efir {

inline constexpr std::array<TvSoundMode, 5> kTvSoundModes{TvSoundMode::Mono, TvSoundMode::Stereo,
                                                          TvSoundMode::Lang1, TvSoundMode::Lang2,
                                                          TvSoundMode::Lang1Lang2};

// Whether the sound received offers the mode: mono from any one programme (a stereo one
// mixed down), either language and both only where a second one is there.
bool carries(const TvSubchannels& received, TvSoundMode mode);
// The first language of two, else stereo over mono; nullopt when nothing is received.
std::optional<TvSoundMode> bestSoundMode(const TvSubchannels& received);
// The user's choice where the channel carries it, else the best.
std::optional<TvSoundMode> soundModeFor(const TvSubchannels& received,
                                        std::optional<TvSoundMode> chosen);
// The sound as the on-screen channel box names it: "2 языка" or "стерео" (the windows translate
// it in the context "efir"); empty for mono, the usual, and when nothing is received.
std::string soundText(const TvSubchannels& received);

using TvSoundChoices = std::map<int32_t, TvSoundMode>;  // by channel number

class TvSound : public TvChannelWatch {
  public:
    // The reads after a tune: one every interval, this many (two seconds).
    static constexpr std::chrono::milliseconds kPollInterval{200};
    static constexpr int kPollReads = 10;

    // The tuner is state's TvTuner at each call, since every TVStart binds it anew.
    explicit TvSound(AppState& state) : state_(state) {}

    void setChoices(TvSoundChoices choices) { choices_ = std::move(choices); }
    const TvSoundChoices& choices() const { return choices_; }
    // Runs after each tune, each read and each choice.
    void setOnChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // Reads what the channel carries, sets its mode and starts the reads that follow.
    void channelTuned(int32_t channel) override;
    // One of the reads after a tune: the mode is set again when what the channel carries
    // changed.
    void poll();
    bool polling() const { return pollsLeft_ > 0; }
    // The user's choice for the channel tuned: set on the tuner and kept.
    void choose(TvSoundMode mode);

    // Whether the tuner has sound modes at all.
    bool supported() const { return modes() != nullptr; }
    TvSubchannels received() const { return received_; }
    // As the tuner read it back after the last setting.
    std::optional<TvSoundMode> mode() const { return mode_; }
    int32_t channel() const { return channel_; }

  private:
    TvSoundModes* modes() const;
    // Reads the sound and sets the mode it calls for: always when forced, else only when it
    // differs from the tuner's.
    void apply(bool force);
    void changed() const;

    AppState& state_;
    TvSoundChoices choices_;
    int32_t channel_ = 0;
    TvSubchannels received_;
    std::optional<TvSoundMode> mode_;
    int pollsLeft_ = 0;
    std::function<void()> changed_;
};

}  // namespace efir
