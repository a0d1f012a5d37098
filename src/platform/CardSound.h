#pragma once
// The card's own sound, played to the default output while TV or Radio runs. A card whose
// sound reaches the speakers by itself (the simulated card, a card wired to the line-in) has
// none.

namespace efir {

class CardSound {
  public:
    virtual ~CardSound() = default;
    // Must play the card's sound from now on; starting it again while it plays does nothing.
    // A sound that cannot be played is said once through the error report, and the program
    // goes on without it.
    virtual void start() = 0;
    // Must stop playing; stopping it when it does not play does nothing.
    virtual void stop() = 0;
};

}  // namespace efir
