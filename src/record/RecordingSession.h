#pragma once
// "Запись": recording what the card delivers, started and stopped by the popup menu's item and
// Ctrl+R. On the TV page the picture and the card's sound go into a video file in the videos
// folder, on the Radio page the sound alone into an audio file in the music folder; the Play
// page records nothing. A change of the page, the close and a failure end the file; a change
// of the frame size ends it and starts the next.
//
// Threads: everything on the GUI thread; what the recording and the tap report from the
// capture threads comes back through postToGuiThread.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/GuiThread.h"
#include "platform/Recorder.h"
#include "platform/RecordingTap.h"
#include "platform/SoundCapture.h"
#include "state/Context.h"

namespace efir {

struct RecordingFolders {
    std::filesystem::path videos;  // TV recordings
    std::filesystem::path music;   // radio recordings
};

// The clocks a recording runs on; tests set their own.
struct RecordingClocks {
    std::function<int64_t()> monotonic;  // ns on CLOCK_MONOTONIC
    std::function<std::tm()> local;      // the local time, for the file's name
};
RecordingClocks systemRecordingClocks();

// The line shown while recording: "● REC 00:12:34  12.3 MB", with "  dropped: N" when frames
// were lost.
std::string recordingLine(int64_t elapsed, uint64_t bytes, uint64_t dropped);  // elapsed: ns

// What the standard error output says of a file that was finished: "recorded PATH (N frames,
// M dropped, B bytes)" for a picture, "recorded PATH (6.2 s, B bytes)" for sound alone, which
// has no frames to count. length: ns of sound.
std::string recordedText(const std::filesystem::path& path, bool picture,
                         const RecordingStatus& status, int64_t length);

// The file's extension for what is recorded.
std::string_view recordingExtension(RecordFormat format, bool picture);

class RecordingSession : public RecordingControl {
  public:
    // sound: the card's sound capture, nullptr when there is none. Everything given must
    // outlive the session.
    RecordingSession(Context& ctx, Recorder& recorder, RecordingTap& tap, SoundCapture* sound,
                     RecordingFolders folders, PostToGuiThread post,
                     RecordingClocks clocks = systemRecordingClocks());
    ~RecordingSession() override;

    void setFormat(RecordFormat format) { format_ = format; }
    RecordFormat format() const { return format_; }
    bool recording() const { return current_ != nullptr; }
    // Whether "Запись" may start one on the page shown now.
    bool mayRecord() const;

    // "Запись" and Ctrl+R: starts a recording, or stops the one that runs. Throws Error when
    // none can start (no folder, no picture yet, the encoder missing).
    void toggle();
    void stopRecording() override;
    // Every quarter of a second while recording: the line, and the stop of a stream that has
    // brought nothing for two seconds or of a file that was deleted.
    void tick();
    // The file that is or was last written.
    const std::filesystem::path& path() const { return path_; }

  private:
    struct Current;
    void start();
    // False when the file was deleted meanwhile: what was recorded is lost, and that is said
    // on the standard error output instead of where it went.
    bool finish();
    std::string deletedText() const;
    void show();
    // A failure of the current recording: it stops and the user is told once.
    void stopWith(const std::string& what);
    // For what a capture thread reports about the current recording: runs a task on the GUI
    // thread if that recording still runs then.
    std::function<void(std::function<void()>)> later() const;

    Context& ctx_;
    Recorder& recorder_;
    RecordingTap& tap_;
    SoundCapture* sound_;
    RecordingFolders folders_;
    PostToGuiThread post_;
    RecordingClocks clocks_;
    RecordFormat format_ = RecordFormat::Compact;
    std::unique_ptr<Current> current_;
    std::filesystem::path path_;
    uint64_t generation_ = 0;  // of the current recording, for what comes back later
    bool toldSilent_ = false;
    // Lets the tasks posted to the GUI thread see whether the session is still there.
    std::shared_ptr<RecordingSession*> self_ = std::make_shared<RecordingSession*>(this);
};

}  // namespace efir
