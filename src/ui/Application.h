#pragma once
// A running efir: the backends it was given, the graph, both forms and the platform
// services, started and closed in their fixed order.

#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Backends.h"
#include "app/CloseRequests.h"
#include "platform/GraphComponent.h"
#include "record/RecordingSession.h"
#include "state/AppState.h"
#include "state/Context.h"
#include "storage/Settings.h"
#include "tv/TvSound.h"
#include "ui/QtServices.h"

namespace efir {

class BlockedCloses;
class MediaActions;
class MprisService;
class TForm1;
class TForm2;

struct Services {
    ErrorReport* errors = nullptr;     // default: the standard message box
    FileDialog* openDialog = nullptr;  // default: the standard file-open dialog
    Sleeper* sleeper = nullptr;
    // Where recordings go; empty: the videos folder for TV, the music folder for the radio.
    std::filesystem::path recordDir;
    ErrorReport* notices = nullptr;  // default: a box that the start does not wait on
    // --lang: replaces the language kept in efir.conf, and is kept there in its place.
    std::optional<Language> language;
};

class Application {
  public:
    Application(Backends backends, ChannelFileLocation channelFile, Services services = {});
    ~Application();

    // Reports the problems met while opening the card, creates Form1 and runs its creation,
    // then Form2 with its creation, and shows the panel; the video window is shown when the
    // event loop starts. The card's first-start hint goes to the standard error output, and
    // to a box over the panel on the first start with the card.
    void start();
    // Runs the event loop; returns the program's exit status.
    int exec();
    // A close asked for: by a window, or from outside them (a signal). True when the program is
    // ending.
    bool requestClose(CloseFrom from);
    // What a session that ends without a close keeps: CH.dat as the panel's close would write
    // it now. Errors go to the standard error output; true when it was saved.
    bool saveAtSessionEnd();

    Context& context() { return *ctx_; }
    AppState& state() { return state_; }
    TForm1& form1() { return *form1_; }
    TForm2& form2() { return *form2_; }
    RecordingSession& recording() { return *recording_; }

  private:
    void applySettings();
    // The media keys, and MPRIS where a session bus is there.
    void startMediaControls();

    AppState state_;
    TvSound tvSound_{state_};
    Backends backends_;
    QtErrorReport errorReport_;
    QtNoticeBox noticeBox_;
    QtFileDialog fileDialog_;
    QtSleeper sleeper_;
    QtMonitors monitors_;
    QtMessagePump pump_;
    QtCloseHost closeHost_;
    Services services_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<GraphComponent> graph_;
    std::unique_ptr<Context> ctx_;
    std::unique_ptr<CloseRequests> closeRequests_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<BlockedCloses> blockedCloses_;
    MediaActions* mediaActions_ = nullptr;  // owned by the panel
    MprisService* mpris_ = nullptr;         // owned by mediaActions_
    std::unique_ptr<RecordingSession> recording_;
    QTimer* recordingTick_ = nullptr;
    std::filesystem::path settingsFile_;
    Settings loadedSettings_;
    Settings settings_;
};

}  // namespace efir
