#pragma once
// The composition root: every backend the program drives, chosen once at start-up from one
// table. Nothing else knows which backend is live.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CaptureDriver.h"
#include "platform/CardSound.h"
#include "platform/ErrorReport.h"
#include "platform/FilePlayer.h"
#include "platform/GuiThread.h"
#include "platform/Mixer.h"
#include "platform/Recorder.h"
#include "platform/SoundCapture.h"
#include "state/Context.h"
#include "storage/Settings.h"

namespace efir {

struct BackendOptions {
    std::string card;      // --card: a card backend's name, a V4L2 node (/dev/videoN), or empty
    std::string i2cBus;    // --i2c /dev/i2c-N; empty: the I2C adapter of the capture device
    std::string simTrace;  // --sim-trace FILE
    bool simInterlaced = false;  // --sim-interlaced
    // --sim-sync: a white frame and a beep at the same instant once a second.
    bool simSync = false;
    int simSoundPpm = 0;          // --sim-sound-ppm: how fast the card's sound clock runs, in 1e-6
    std::string simSoundPpmText;  // as given, until it is read
    // --record-dir: where recordings go; read with the backends' options, used by the program.
    std::string recordDir;
    std::string standard;  // --standard: the video standard's name; empty: SECAM K
    std::string input;     // --input: the video input's name or number; empty: the tuner's
    // --audio: where the card's sound comes from: an ALSA capture device ("hw:1,0"),
    // "line-in" (the sound server's default source), "pulse:SOURCE" (that source), "none" to
    // play none, or empty: the device a real card names, the simulated card's own sound.
    std::string audio;
    // The crossing from the backends' own threads to the GUI thread.
    PostToGuiThread postToGuiThread;
    // The standard error report, used on the GUI thread; it must outlive the backends.
    ErrorReport* errors = nullptr;
};

// What the program runs on.
struct Backends {
    std::unique_ptr<CaptureDriver> card;
    std::unique_ptr<FilePlayer> player;  // the normal-mode graph; nullptr: none
    std::unique_ptr<Mixer> mixer;
    std::unique_ptr<CardSound> cardSound;  // nullptr: the card's sound is not ours to play
    std::unique_ptr<Recorder> recorder;
    // The card's sound for a recording: cardSound's capture when there is a cardSound, else the
    // card's own (owned by the card); nullptr: none.
    SoundCapture* soundCapture = nullptr;
    // The ALSA capture device the card names for its sound, empty when it has none; nullopt
    // for a card that plays its own (the simulated one).
    std::optional<std::string> cardSoundDevice;
    // How TVStart finds the card's devices.
    std::string captureDeviceName = kCaptureDeviceSearchText;
    std::string tunerDeviceName = kTunerDeviceSearchText;
    // Met while opening the card (a device that cannot be opened); shown at start.
    std::vector<std::string> problems;
    // What the user should know about the set-up (not a fault of the card); shown at start.
    std::vector<std::string> hints;
    // What the user should know about this card once (it has no sound device of its own): said
    // on the standard error output at every start, in a box only on the first start with it.
    std::string firstStartHint;
    // The card as its driver names it and where it sits, from VIDIOC_QUERYCAP's card and
    // bus_info ("vivid (platform:vivid-000)"): what efir remembers a card by. Empty for the
    // simulated card and for a card that could not be read.
    std::string cardKey;
    // The name of the station on a TV channel where the card knows it; empty otherwise.
    std::function<std::string(int32_t channel)> stationName;
    // What the picture is deinterlaced with until the user chooses.
    Deinterlace deinterlaceDefault = Deinterlace::FieldBlend;
};

enum class BackendKind { Card, Player, Mixer, CardSound, Recorder };

struct Backend {
    BackendKind kind;
    std::string name;
    std::string description;
    std::function<void(Backends&, const BackendOptions&)> create;  // fills its kind's slot
};

// Every backend built in; the simulated card is always there.
const std::vector<Backend>& backendTable();

// The names --standard takes, and whether a name is one of them.
std::vector<std::string> videoStandardNames();
bool isVideoStandard(const std::string& name);

// The card for options.card (without it: the first V4L2 capture device with a tuner, or the
// simulated card when there is none), the file player, the mixer and the card's sound: a real
// card's unless options.audio is "none", the one options.audio names for the simulated card.
// A sound server's monitor named for the sound is refused with a hint; a real card without a
// sound device of its own, unless options.audio names one, gets firstStartHint. nullopt when
// options.card names nothing known.
std::optional<Backends> makeBackends(const BackendOptions& options);

}  // namespace efir
