#pragma once
// The sound of a TV channel: what the tuner receives (mono, stereo, two languages) and which
// of it goes to the card's sound output.

#include <optional>

namespace efir {

// The sound the "Звук" menu offers, in its order.
enum class TvSoundMode { Mono, Stereo, Lang1, Lang2, Lang1Lang2 };

// What the tuned channel carries, as the tuner reports it; all false: nothing received (no
// station, or not yet locked).
struct TvSubchannels {
    bool mono = false;
    bool stereo = false;
    bool lang1 = false;
    bool lang2 = false;  // a second language (or SAP beside a mono programme)

    bool operator==(const TvSubchannels&) const = default;
};

class TvSoundModes {
  public:
    virtual ~TvSoundModes() = default;
    // Must read the tuner afresh on each call: a tuner reports a channel's sound some time
    // after it was tuned.
    virtual TvSubchannels received() = 0;
    // Must set the mode; one the tuner refuses leaves it as it was.
    virtual void putSoundMode(TvSoundMode mode) = 0;
    // The mode the tuner has, read back from it; nullopt when it cannot be read.
    virtual std::optional<TvSoundMode> soundMode() = 0;
};

}  // namespace efir
