/*
 * Starts, watches and ends one recording at a time, and tells the windows and the standard error
 * output how it goes. start() creates the file, starts the recorder and connects the tap and the
 * sound to it; tick() looks for stalls and a deleted file; a running recording is ended through
 * finish(). current_ is non-null while one runs, and generation_ tells one recording from the
 * next, so a late report from a capture thread cannot act on the wrong one.
 */
#include "record/RecordingSession.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/Errors.h"
#include "state/Views.h"
#include "storage/RecordingFile.h"

namespace efir {

namespace {

constexpr int64_t kSecond = 1'000'000'000;  // ns
// A stream that brings nothing for this long has stopped; the muxer would wait for it forever.
constexpr int64_t kStall = 2 * kSecond;
// What finishing a file may take: the close has three seconds in all.
constexpr std::chrono::milliseconds kFinishLimit{1000};

// The remainder is padded to two digits: 8805 gives "88.05MHz".
std::string frequencyLabel(int32_t frequency) {  // 10 kHz units
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02dMHz", frequency / 100, frequency % 100);
    return text;
}

}  // namespace

struct RecordingSession::Current {
    std::shared_ptr<Recording> recording;
    int64_t startTime;  // ns on CLOCK_MONOTONIC
    bool picture;
    std::unique_ptr<FileLinkWatch> file;
};

// steady_clock does not jump when the system time is set, so elapsed times and the stall test stay
// right; the local time only names files.
RecordingClocks systemRecordingClocks() {
    return {[] {
                return std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            },
            [] {
                const std::time_t now = std::time(nullptr);
                std::tm local{};
                localtime_r(&now, &local);
                return local;
            }};
}

// Hours are not wrapped at a day, and MB are millions of bytes: 3,725 s and 12,300,000 bytes read
// "01:02:05  12.3 MB".
std::string recordingLine(int64_t elapsed, uint64_t bytes, uint64_t dropped) {
    const int64_t seconds = elapsed / kSecond;
    char text[96];
    std::snprintf(text, sizeof text, "● REC %02lld:%02lld:%02lld  %.1f MB",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60), static_cast<double>(bytes) / 1e6);
    std::string line = text;
    if (dropped > 0) line += "  dropped: " + std::to_string(dropped);
    return line;
}

std::string recordedText(const std::filesystem::path& path, bool picture,
                         const RecordingStatus& status, int64_t length) {
    char counts[96];
    if (picture)
        std::snprintf(counts, sizeof counts, "%llu frames, %llu dropped",
                      static_cast<unsigned long long>(status.framesWritten),
                      static_cast<unsigned long long>(status.framesDropped));
    else
        std::snprintf(counts, sizeof counts, "%.1f s",
                      static_cast<double>(std::max<int64_t>(length, 0)) / kSecond);
    return "recorded " + path.string() + " (" + counts + ", " +
           std::to_string(status.bytesWritten) + " bytes)";
}

std::string_view recordingExtension(RecordFormat format, bool picture) {
    if (picture) return ".mkv";
    return format == RecordFormat::Archive ? ".flac" : ".opus";
}

RecordingSession::RecordingSession(Context& ctx, Recorder& recorder, RecordingTap& tap,
                                   SoundCapture* sound, RecordingFolders folders,
                                   PostToGuiThread post, RecordingClocks clocks)
    : ctx_(ctx),
      recorder_(recorder),
      tap_(tap),
      sound_(sound),
      folders_(std::move(folders)),
      post_(std::move(post)),
      clocks_(std::move(clocks)) {}

RecordingSession::~RecordingSession() {
    if (current_) finish();
}

bool RecordingSession::mayRecord() const {
    if (!ctx_.Form2) return false;
    const int page = ctx_.Form2->activePageIndex();
    return page == TuneModeTV || page == TuneModeRadio;
}

void RecordingSession::toggle() {
    if (current_) {
        if (!finish()) ctx_.errors.show(deletedText());
    } else if (mayRecord()) {
        start();
    }
}

// Unlike toggle(), this shows no box when the file was deleted; finish() has already put that on
// the standard error output.
void RecordingSession::stopRecording() {
    if (current_) finish();
}

std::string RecordingSession::deletedText() const {
    return "Recording stopped: its file " + path_.string() +
           " was deleted while it was written, and what was recorded is lost";
}

// A task is dropped unless, when its turn comes on the GUI thread, the session still exists, a
// recording runs and its generation is the one copied here. self_ dies with the session, so lock()
// then gives null, and no member is read before that check.
std::function<void(std::function<void()>)> RecordingSession::later() const {
    // Made here, on the GUI thread, for use on any: it carries all it reads.
    return [post = post_, self = std::weak_ptr<RecordingSession*>(self_),
            generation = generation_](std::function<void()> task) {
        post([self, generation, task = std::move(task)] {
            const auto session = self.lock();
            if (session && (*session)->current_ && (*session)->generation_ == generation) task();
        });
    };
}

// Expects Form2 set and current_ empty: toggle() checks both, and the tap's handler below calls
// finish() first. A missing picture or sound device is refused before a file is created.
void RecordingSession::start() {
    const bool picture = ctx_.Form2->activePageIndex() == TuneModeTV;
    std::optional<FrameShape> shape;
    if (picture) {
        shape = tap_.lastShape();
        if (!shape) throw Error("Cannot record: the card has not delivered a picture yet");
    } else if (!sound_) {
        throw Error(
            "Cannot record the radio: the card has no sound device of its own (start efir with "
            "--audio line-in when its sound goes to the line-in)");
    }
    const AppState& s = ctx_.state;
    std::string label;
    if (picture) {
        // channelAt gives 0 for a position outside the table, and the label is then "TV"; channel
        // 5 becomes "R5".
        const int32_t channel = channelAt(s, s.CurrentChannel);
        label = channel > 0 ? channelName(channel) : "TV";
    } else {
        label = frequencyLabel(s.CurrentFrequency);
    }
    RecordingFile file;
    try {
        file = createRecordingFile(picture ? folders_.videos : folders_.music,
                                   recordingBaseName(clocks_.local(), recordingLabel(label)),
                                   recordingExtension(format_, picture));
    } catch (const Error& error) {
        const std::string text = std::string("Recording not started: ") + error.what();
        std::fprintf(stderr, "efir: %s\n", text.c_str());
        throw Error(text);
    }
    auto watch = std::make_unique<FileLinkWatch>(file.fd);
    RecordingRequest request;
    request.fd = file.fd;
    request.format = format_;
    request.picture = picture;
    if (shape) {
        request.pixelFormat = shape->format;
        request.width = shape->width;
        request.height = shape->height;
        request.interlaced = shape->interlaced;
        request.frameRateNumerator = shape->frameRateNumerator;
        request.frameRateDenominator = shape->frameRateDenominator;
    }
    if (sound_) {
        request.soundRate = sound_->rate();
        request.soundChannels = sound_->channels();
    }
    request.startTime = clocks_.monotonic();
    // Must come before later(), which copies the number: reports made for this recording then
    // match it, and those of earlier ones do not.
    ++generation_;
    const auto reportLater = later();
    std::shared_ptr<Recording> recording;
    try {
        recording = recorder_.start(request, [this, reportLater](const std::string& what) {
            reportLater([this, what] { stopWith(what); });
        });
    } catch (const Error& error) {
        // Nothing was recorded: no empty file is left behind.
        std::error_code ignored;
        std::filesystem::remove(file.path, ignored);
        const std::string text = std::string("Recording not started: ") + error.what();
        std::fprintf(stderr, "efir: %s\n", text.c_str());
        throw Error(text);
    }
    path_ = file.path;
    // Set before the tap and the sound are connected, as a task from later() is dropped while
    // current_ is null.
    current_ =
        std::make_unique<Current>(Current{recording, request.startTime, picture, std::move(watch)});
    // The tap's report ends this file and starts the next. finish() raises generation_, so a
    // second report queued for the same recording is dropped. The new start goes ahead even if the
    // old file turns out to be deleted.
    tap_.attach(recording, shape, [this, reportLater] {
        reportLater([this] {
            finish();
            runHandler(ctx_.errors, [this] { start(); });
        });
    });
    // The callback holds the tap's address and not the session, so it touches no session state on
    // whatever thread the blocks arrive.
    if (sound_) sound_->listen([tap = &tap_](const SoundBlock& block) { tap->pushSound(block); });
    std::fprintf(stderr, "efir: recording into %s\n", path_.c_str());
    show();
    // Told once per session and not at each start, since the tap's handler above calls start()
    // again in the middle of a recording.
    if (picture && !sound_ && !toldSilent_) {
        toldSilent_ = true;
        const std::string text =
            "The recording's sound track is silent: the card has no sound device of its own. "
            "Connect its audio output to the line-in and start efir with --audio line-in";
        std::fprintf(stderr, "efir: %s\n", text.c_str());
        ctx_.errors.show(text);
    }
}

// Needs current_ set, which its callers check first. Moving current_ out before show() makes that
// call clear the recording line, and raising generation_ drops reports still queued for this
// recording.
bool RecordingSession::finish() {
    // In this order: nothing new reaches the recording while it ends.
    tap_.detach();
    if (sound_) sound_->stopListening();
    const std::unique_ptr<Current> ended = std::move(current_);
    ++generation_;
    ended->recording->finish(kFinishLimit);
    const RecordingStatus status = ended->recording->status();
    const bool kept = ended->file->linked();
    if (kept) {
        // The sound's length: from the start to the last block taken.
        const int64_t length =
            status.lastSoundTime > 0 ? status.lastSoundTime - ended->startTime : 0;
        std::fprintf(stderr, "efir: %s\n",
                     recordedText(path_, ended->picture, status, length).c_str());
    } else {
        std::fprintf(stderr, "efir: %s\n", deletedText().c_str());
    }
    show();
    return kept;
}

void RecordingSession::stopWith(const std::string& what) {
    if (!current_) return;
    const bool kept = finish();
    // A box behind a full-screen picture would not be seen.
    if (ctx_.Window1.fullScreenActive()) ctx_.Window1.showInWindow();
    if (!kept) return ctx_.errors.show(deletedText());
    const std::string text =
        "Recording stopped: " + what + ". What was recorded is kept in " + path_.string();
    std::fprintf(stderr, "efir: %s\n", text.c_str());
    ctx_.errors.show(text);
}

void RecordingSession::tick() {
    if (!current_) return;
    const RecordingStatus status = current_->recording->status();
    const int64_t now = clocks_.monotonic();
    // Before the first frame or block the wait is counted from startTime, so a new recording gets
    // the same two seconds: started at 10 s with nothing delivered, it is stopped by the first
    // tick past 12 s, not at 12 s exactly.
    const auto stalled = [&](int64_t last) {
        return now - std::max(last, current_->startTime) > kStall;
    };
    // Each stop returns at once, since stopWith() clears current_, which the checks below use.
    if (current_->picture && stalled(status.lastFrameTime))
        return stopWith("no picture came from the card for two seconds");
    if (sound_ && stalled(status.lastSoundTime))
        return stopWith("no sound came from the card for two seconds");
    if (!current_->file->linked()) return stopWith("its file was deleted");
    show();
}

// A picture's line goes to Window1 and a sound recording's to Form2, while the other gets an empty
// text. With no recording both are empty, which is why finish() calls this after clearing
// current_.
void RecordingSession::show() {
    std::string line;
    bool picture = false;
    if (current_) {
        const RecordingStatus status = current_->recording->status();
        line = recordingLine(clocks_.monotonic() - current_->startTime, status.bytesWritten,
                             status.framesDropped);
        picture = current_->picture;
    }
    ctx_.Window1.showRecordingLine(picture ? line : std::string());
    if (ctx_.Form2) ctx_.Form2->showRecording(current_ != nullptr, picture ? std::string() : line);
}

}  // namespace efir
