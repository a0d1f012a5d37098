#pragma once
// The references every handler works with: the state, the platform services and the forms
// (through AppState's Form1 and Form2).

#include <string>

#include "platform/CaptureDriver.h"
#include "platform/CardSound.h"
#include "platform/ErrorReport.h"
#include "platform/FileDialog.h"
#include "platform/Graph.h"
#include "platform/MessagePump.h"
#include "platform/Mixer.h"
#include "platform/Monitors.h"
#include "platform/Sleeper.h"
#include "platform/VideoWindow.h"
#include "state/AppState.h"
#include "state/Views.h"
#include "storage/ChannelFile.h"

namespace efir {

// What the card's driver calls its devices: TVStart binds the devices whose names contain these.
inline constexpr const char* kCaptureDeviceSearchText = "Conexant Capture";
inline constexpr const char* kTunerDeviceSearchText = "Tuner";

// The recording, as the mode switch and the close see it.
class RecordingControl {
  public:
    virtual ~RecordingControl() = default;
    // Must stop a recording that runs and finish its file; nothing when none runs.
    virtual void stopRecording() = 0;
};

// Told of every TV channel the tuner takes, so what follows the channel (its sound) can.
class TvChannelWatch {
  public:
    virtual ~TvChannelWatch() = default;
    virtual void channelTuned(int32_t channel) = 0;
};

struct Context {
    AppState& state;
    FilterGraph& FilterGraph1;
    CaptureDriver& driver;
    VideoWindow& Window1;
    Mixer& Mix1;
    FileDialog& OpenDialog1;
    ErrorReport& errors;
    Sleeper& sleeper;
    Monitors& monitors;
    MessagePump& messages;
    ChannelFileLocation channelFile;
    // Set once the video window's close has run to its end: later close requests (the window
    // system may send more while the program ends) do nothing.
    bool closed = false;
    // The card's sound while TV or Radio runs; nullptr when it is not ours to play.
    CardSound* cardSound = nullptr;
    // The recording; nullptr where there is none (tests of other parts).
    RecordingControl* recording = nullptr;
    // The TV sound; nullptr where there is none (tests of other parts).
    TvChannelWatch* tvChannelWatch = nullptr;
    // The two windows, set when each is created.
    VideoFormView* Form1 = nullptr;
    PanelView* Form2 = nullptr;
    // The device search texts of TVStart; a chosen real card brings its own.
    std::string captureDeviceName = kCaptureDeviceSearchText;
    std::string tunerDeviceName = kTunerDeviceSearchText;
};

// Runs one event handler; an error it raises ends it and goes to the standard error report.
// Returns false when the handler ended with an error.
template <typename Handler>
bool runHandler(ErrorReport& report, Handler&& handler);

}  // namespace efir

#include "state/RunHandler.inl"
