/*
 * Turns the start-up options into a filled Backends through one table of creator functions, looked
 * up by kind and name. Each creator builds its object, stores it in the Backends and may add
 * problems, hints or device names beside it. The card's creator runs first, because what it leaves
 * in cardSoundDevice and soundCapture decides whether and how gstCardSound runs afterwards. Work
 * that starts on a backend's own thread reaches the GUI through postToGuiThread.
 */
#include "app/Backends.h"

#include "platform/gst/GstCardSound.h"
#include "platform/gst/GstFilePlayer.h"
#include "platform/gst/GstRecorder.h"
#include "platform/pulse/MonitorSource.h"
#include "platform/pulse/PulseMixer.h"
#include "platform/sim/SimCard.h"
#include "platform/v4l2/V4l2Card.h"
#include "platform/v4l2/V4l2Choice.h"
#include "platform/v4l2/V4l2Standards.h"

namespace efir {

namespace {

// A problem met on a backend's own thread, shown through the error report on the GUI thread.
std::function<void(const std::string&)> reportFromAnyThread(const BackendOptions& options) {
    // Holds its own copies of the poster and the report pointer, not a reference to options, so it
    // can be called after makeBackends has returned. The inner task copies the text too, since it
    // may run once the caller's string is gone.
    return [post = options.postToGuiThread, errors = options.errors](const std::string& problem) {
        post([errors, problem] { errors->show(problem); });
    };
}

void simCard(Backends& b, const BackendOptions& options) {
    sim::SimConfig config;
    config.tracePath = options.simTrace;
    config.interlaced = options.simInterlaced;
    config.syncTestCard = options.simSync;
    config.soundClockPpm = options.simSoundPpm;
    config.traceInMemory = false;
    // A sound named with --audio stands for the card's own: were the simulated card to play
    // its sound too, the speakers would carry a mix that the recording does not.
    config.audioOutput = options.audio.empty() || options.audio == "none";
    auto card = std::make_unique<sim::SimCard>(std::move(config));
    if (!card->trace().problem().empty()) b.problems.push_back(card->trace().problem());
    // The station list is captured by value, so a lookup does not go through the card. A channel
    // without a station gives an empty name.
    b.stationName = [stations = card->config().tvStations](int32_t channel) {
        for (const sim::TvStation& station : stations)
            if (station.channel == channel) return station.name;
        return std::string();
    };
    // Must come before the move below, which leaves the local card pointer null.
    b.soundCapture = card->soundCapture();
    b.card = std::move(card);
    // The test card is progressive unless asked otherwise.
    b.deinterlaceDefault = Deinterlace::None;
}

void v4l2Card(Backends& b, const BackendOptions& options) {
    const auto kernel = v4l2::linuxKernel();
    // A node named on the command line, or the first capture device with a tuner.
    const std::string node = options.card.starts_with('/') ? options.card : std::string();
    // With an empty node the choice is left to chooseV4l2Device: "/dev/video1" is passed on as it
    // is, while "v4l2" becomes an empty string.
    v4l2::V4l2Choice choice = v4l2::chooseV4l2Device(kernel, node, options.i2cBus);
    v4l2::V4l2Options cardOptions;
    cardOptions.device = choice.device;
    cardOptions.i2cBus = options.i2cBus;
    cardOptions.standard = v4l2::standardNamed(options.standard);
    cardOptions.input = options.input;
    cardOptions.reportProblem = reportFromAnyThread(options);
    cardOptions.later = options.postToGuiThread;
    auto card = std::make_unique<v4l2::V4l2Card>(kernel, std::move(cardOptions));
    // A card that could not be read has no sound to play, nor a hint to give.
    if (choice.node) {
        b.cardSoundDevice = card->soundDevice();
        b.cardKey = choice.node->card + " (" + choice.node->bus + ")";
    }
    b.card = std::move(card);
    b.captureDeviceName = std::move(choice.captureDeviceName);
    b.tunerDeviceName = std::move(choice.tunerDeviceName);
    // Replaces the list instead of adding to it, which loses nothing only because the card is
    // created first, into a fresh Backends.
    b.problems = std::move(choice.problems);
}

void gstCardSound(Backends& b, const BackendOptions& options) {
    // The dereference needs a cardSoundDevice whenever options.audio is empty; the condition in
    // makeBackends guarantees it. With no --audio and a card naming "hw:1,0", the result is
    // "hw:1,0".
    const std::string audio = options.audio.empty() ? *b.cardSoundDevice : options.audio;
    if (audio.empty()) {
        b.firstStartHint =
            "The card has no sound device of its own: connect its audio output to the line-in "
            "of the computer's sound card and start efir with --audio line-in to hear and "
            "record TV and radio.";
        return;
    }
    // Only a name that serverSource recognises is checked for being a monitor. A refusal leaves
    // cardSound null and soundCapture as the card's creator set it.
    if (const std::optional<std::string> source = serverSource(audio)) {
        if (std::string refusal = monitorRefusal(*source); !refusal.empty()) {
            b.hints.push_back(std::move(refusal));
            return;
        }
    }
    auto sound = std::make_unique<GstCardSound>(cardSoundPipeline(soundSource(audio)),
                                                reportFromAnyThread(options));
    // Overrides any capture the card offered, so recordings take the same sound that is played.
    // The pointer is not owning: it stays valid as long as b.cardSound keeps the object.
    b.soundCapture = sound.get();
    b.cardSound = std::move(sound);
}

void gstPlayer(Backends& b, const BackendOptions& options) {
    b.player = std::make_unique<GstFilePlayer>(options.postToGuiThread, *options.errors);
}

void gstRecorder(Backends& b, const BackendOptions&) {
    b.recorder = std::make_unique<GstRecorder>();
}

void pulseMixer(Backends& b, const BackendOptions& options) {
    b.mixer = std::make_unique<PulseMixer>(options.postToGuiThread);
}

// Both kind and name must match, since "gst" names a player, a card sound and a recorder. The
// result points into the static table, so it stays valid after the call.
const Backend* find(BackendKind kind, const std::string& name) {
    for (const Backend& b : backendTable())
        if (b.kind == kind && b.name == name) return &b;
    return nullptr;
}

}  // namespace

const std::vector<Backend>& backendTable() {
    static const std::vector<Backend> table{
        {BackendKind::Card, "sim", "the simulated TV + FM card", simCard},
        {BackendKind::Card, "v4l2", "the first V4L2 capture device with a tuner", v4l2Card},
        {BackendKind::Player, "gst", "media files on GStreamer", gstPlayer},
        {BackendKind::Mixer, "pulse",
         "the sound server's master volume (PulseAudio or PipeWire); none without a server",
         pulseMixer},
        {BackendKind::CardSound, "gst",
         "the card's sound from its ALSA capture device or a sound server's source, played to "
         "the sound server and captured for recordings",
         gstCardSound},
        {BackendKind::Recorder, "gst", "recordings encoded and written by GStreamer", gstRecorder},
    };
    return table;
}

std::vector<std::string> videoStandardNames() {
    return v4l2::standardNames();
}

// Relies on standardNamed giving 0 for a name it does not know.
bool isVideoStandard(const std::string& name) {
    return v4l2::standardNamed(name) != 0;
}

std::optional<Backends> makeBackends(const BackendOptions& options) {
    const Backend* card = nullptr;
    if (options.card.empty()) {
        // Capture devices are probed here only when no card was named, so an explicit "sim" skips
        // this search.
        const bool hasTuner = !v4l2::firstTunerNode(v4l2::linuxKernel()).empty();
        card = find(BackendKind::Card, hasTuner ? "v4l2" : "sim");
    } else {
        // "/dev/video0" selects the v4l2 entry, which reads the path from options again; "sim"
        // selects itself; an unknown name finds nothing and ends in nullopt before any backend is
        // created.
        card = find(BackendKind::Card, options.card.starts_with('/') ? "v4l2" : options.card);
        if (!card) return std::nullopt;
    }
    Backends backends;
    // Has to precede the card sound step below, which tests the cardSoundDevice set here. A v4l2
    // card that was read sets it, so sound is set up even without --audio; the simulated card
    // leaves it unset, so --audio must name a source.
    card->create(backends, options);
    find(BackendKind::Player, "gst")->create(backends, options);
    find(BackendKind::Mixer, "pulse")->create(backends, options);
    find(BackendKind::Recorder, "gst")->create(backends, options);
    // A real card's sound is played unless --audio says none; the simulated card plays its own
    // unless --audio names another.
    if (options.audio != "none" && (backends.cardSoundDevice || !options.audio.empty()))
        find(BackendKind::CardSound, "gst")->create(backends, options);
    return backends;
}

}  // namespace efir
