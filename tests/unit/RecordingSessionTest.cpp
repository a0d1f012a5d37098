// The recording as the user drives it ("Запись", Ctrl+R), over the whole logic on the simulated
// card with the forms faked, a recorder that keeps what it is given, and a clock of its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/Lifecycle.h"
#include "app/ModeSwitch.h"
#include "platform/Errors.h"
#include "record/RecordingSession.h"
#include "support/Fakes.h"
#include "support/GuiQueue.h"

namespace efir::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Capture times and the session's clock are in nanoseconds.
constexpr int64_t kSecond = 1'000'000'000;

// What a recording was given; kept by the recorder, since the session lets go of a recording
// when it ends.
struct Kept {
    std::vector<int64_t> frames, sounds;  // capture times
    std::vector<std::chrono::milliseconds> finishLimits;
    // What status() reports. Tests write to it to play a stalled stream, dropped frames or a
    // growing file before they call tick().
    RecordingStatus state;
};

struct FakeRecording : Recording {
    explicit FakeRecording(std::shared_ptr<Kept> kept) : kept(std::move(kept)) {}
    void pushFrame(const VideoFrame& frame) override { kept->frames.push_back(frame.captureTime); }
    void pushSound(const SoundBlock& block) override { kept->sounds.push_back(block.captureTime); }
    RecordingStatus status() const override { return kept->state; }
    void finish(std::chrono::milliseconds limit) override { kept->finishLimits.push_back(limit); }
    std::shared_ptr<Kept> kept;
};

// Stands in for the real recorder: it notes each request and closes the descriptor it was handed,
// as it writes nothing to the file. A refused request is noted too, because the refusal comes
// after that.
struct FakeRecorder : Recorder {
    std::unique_ptr<Recording> start(const RecordingRequest& request,
                                     std::function<void(const std::string&)> failed) override {
        requests.push_back(request);
        ::close(request.fd);
        if (refuse) throw Error("Cannot record: no element \"x264enc\"");
        this->failed = std::move(failed);
        recordings.push_back(std::make_shared<Kept>());
        return std::make_unique<FakeRecording>(recordings.back());
    }
    std::vector<RecordingRequest> requests;
    std::vector<std::shared_ptr<Kept>> recordings;
    // The session's own failure callback, kept so that a test can report an error in the middle of
    // a recording.
    std::function<void(const std::string&)> failed;
    bool refuse = false;
};

// The listener is set only while somebody listens, so an empty one shows that the session has let
// go of the sound.
struct FakeSound : SoundCapture {
    void listen(std::function<void(const SoundBlock&)> l) override { listener = std::move(l); }
    void stopListening() override { listener = {}; }
    int rate() const override { return 44100; }
    int channels() const override { return 2; }
    std::function<void(const SoundBlock&)> listener;
};

std::shared_ptr<const VideoFrame> frame(int width, int height, int64_t captureTime) {
    auto f = std::make_shared<VideoFrame>();
    f->width = width;
    f->height = height;
    // Two bytes a pixel: a frame 704 wide has a stride of 1408 and, at 576 lines, 811008 bytes of
    // data.
    f->stride = width * 2;
    f->data.resize(static_cast<size_t>(f->stride) * height);
    f->captureTime = captureTime;
    return f;
}

class RecordingSessionTest : public ::testing::Test {
  protected:
    RecordingSessionTest() {
        fs::remove_all(folder_);
        harness_.start();
        makeSession(&sound_);
    }
    ~RecordingSessionTest() override {
        // The context holds a plain pointer to the session, so it is cleared before the session is
        // destroyed.
        harness_.ctx->recording = nullptr;
        session_.reset();
        fs::remove_all(folder_);
    }

    // Replaces the session, so a test can run without the card's sound by passing null. The old
    // session is destroyed before the new one is built on the same tap and recorder.
    void makeSession(SoundCapture* sound) {
        harness_.ctx->recording = nullptr;
        session_.reset();
        // The first clock reads now_ at each call, so a test moves time by changing it. The
        // second, for file names, stands still, so two recordings of the same kind ask for the
        // same name.
        RecordingClocks clocks{[this] { return now_; },
                               [] {
                                   std::tm local{};
                                   local.tm_year = 2026 - 1900;
                                   local.tm_mon = 11;
                                   local.tm_mday = 18;
                                   local.tm_hour = 3;
                                   local.tm_min = 4;
                                   local.tm_sec = 5;
                                   return local;
                               }};
        session_ = std::make_unique<RecordingSession>(
            *harness_.ctx, recorder_, tap_, sound, RecordingFolders{folder_ / "v", folder_ / "m"},
            queue_.poster(), clocks);
        // The page change and Form2Close find the session through the context; without this they
        // could not finish a recording.
        harness_.ctx->recording = session_.get();
    }

    // The reference stays valid after the recording ends and when further ones start, since the
    // recorder shares ownership of each Kept.
    Kept& last() { return *recorder_.recordings.back(); }
    // Runs the queue as well, so work the page change has posted is done on return.
    void page(int index) {
        harness_.form2.clickTab(index);
        queue_.runPending();
    }

    const fs::path folder_ = fs::temp_directory_path() / ("efir-rec-" + std::to_string(getpid()));
    Harness harness_;
    FakeVideoWindow shown_{harness_.log, 1};
    RecordingTap tap_{shown_};
    FakeRecorder recorder_;
    FakeSound sound_;
    GuiQueue queue_;
    // Starts well above zero, which leaves room for capture times before now.
    int64_t now_ = 1000 * kSecond;
    // Declared after everything it refers to, so those members exist when it is built and are
    // still there when it is destroyed.
    std::unique_ptr<RecordingSession> session_;
};

TEST_F(RecordingSessionTest, TvRecordsThePictureAsDeliveredAndTheSoundIntoTheVideosFolder) {
    // The table is indexed by the channel less one: channel 3 reads entry 2, whose 6 becomes "R6"
    // in the file name.
    harness_.state.ChannelTable[2] = 6;
    harness_.state.CurrentChannel = 3;
    // Gives the tap a frame size before the start, from which the request gets its width and
    // height. This frame is older than the recording and does not go into it.
    tap_.present(frame(704, 576, now_ - 40'000'000));
    session_->toggle();
    ASSERT_TRUE(session_->recording());
    ASSERT_EQ(recorder_.requests.size(), 1u);
    const RecordingRequest& request = recorder_.requests[0];
    EXPECT_TRUE(request.picture);
    EXPECT_EQ(request.format, RecordFormat::Compact);
    EXPECT_EQ(request.width, 704);
    EXPECT_EQ(request.height, 576);
    EXPECT_EQ(request.soundRate, 44100);
    EXPECT_EQ(request.soundChannels, 2);
    EXPECT_EQ(request.startTime, now_);
    EXPECT_EQ(session_->path(), folder_ / "v" / "efir-2026-12-18-030405-R6.mkv");
    EXPECT_TRUE(fs::is_regular_file(session_->path()));

    // The frames and the sound that come now go in; the window still gets every frame.
    tap_.present(frame(704, 576, now_ + 40'000'000));
    ASSERT_TRUE(sound_.listener);
    // The samples may be null because the fake recording reads only the capture time.
    sound_.listener(SoundBlock{nullptr, 441, 44100, 2, now_ + 5});
    EXPECT_EQ(last().frames, std::vector<int64_t>{now_ + 40'000'000});
    EXPECT_EQ(last().sounds, std::vector<int64_t>{now_ + 5});

    // 754 s is 12 minutes and 34 seconds. The size is in decimal megabytes: 12345678 bytes show as
    // 12.3, where units of 1048576 would give 11.8.
    now_ += 754 * kSecond;
    // Both streams must look fresh after the jump in time, or tick() would take them for stalled
    // and stop the recording.
    last().state.lastFrameTime = last().state.lastSoundTime = now_;
    last().state.bytesWritten = 12'345'678;
    session_->tick();
    EXPECT_EQ(harness_.window.recordingLine, "● REC 00:12:34  12.3 MB");
    // The dropped count joins the line only once it is above zero.
    last().state.framesDropped = 3;
    session_->tick();
    EXPECT_EQ(harness_.window.recordingLine, "● REC 00:12:34  12.3 MB  dropped: 3");
    EXPECT_TRUE(harness_.form2.recording);
    EXPECT_EQ(harness_.form2.recordingLine, "");  // the TV line is over the picture

    // Taken before the stop so that the finish can be checked afterwards: exactly one, with a
    // limit of one second.
    Kept& ended = last();
    session_->toggle();
    EXPECT_FALSE(session_->recording());
    EXPECT_EQ(ended.finishLimits, std::vector{std::chrono::milliseconds(1000)});
    EXPECT_FALSE(sound_.listener);
    EXPECT_EQ(harness_.window.recordingLine, "");
    EXPECT_FALSE(harness_.form2.recording);
}

// The file's frame rate is the card's, told by the time between its frames: a 60 Hz card's
// 29.97 frames a second, not 25 with every sixth frame thrown away. One late or lost frame
// changes nothing; three intervals in a row of the other rate do.
TEST_F(RecordingSessionTest, TheFileHasTheFrameRateTheCardDelivers) {
    struct Case {
        const char* name;
        std::vector<int64_t> intervals;  // nanoseconds between the frames before the start
        std::vector<uint32_t> dropped;   // droppedBefore of each of those frames, 0 when absent
        int numerator, denominator;
    };
    // In NtscWithAFrameLost the second interval is double, with one frame marked as dropped. If it
    // broke the run, only two intervals would follow, and two leave the rate at 25, as
    // TwoNtscIntervalsAreNotEnough shows.
    const std::vector<Case> cases{
        {"Pal", {40'000'000, 40'000'000, 40'000'000}, {}, 25, 1},
        {"Ntsc", {33'366'667, 33'366'667, 33'366'667}, {}, 30000, 1001},
        {"NtscWithAFrameLost",
         {33'366'667, 66'733'333, 33'366'667, 33'366'667},
         {0, 1},
         30000,
         1001},
        {"PalWithALateFrame",
         {40'000'000, 40'000'000, 45'000'000, 35'000'000, 40'000'000},
         {},
         25,
         1},
        {"TwoNtscIntervalsAreNotEnough", {33'366'667, 33'366'667}, {}, 25, 1},
        {"AGapSaysNothing", {33'366'667, 33'366'667, 33'366'667, 900'000'000}, {}, 30000, 1001},
    };
    for (const Case& c : cases) {
        // A tap of its own for each case, since a tap remembers earlier frames and their intervals
        // would count towards the next rate.
        RecordingTap tap(shown_);
        int64_t time = now_ - 5 * kSecond;
        tap.present(frame(704, 576, time));
        for (size_t i = 0; i < c.intervals.size(); ++i) {
            time += c.intervals[i];
            // frame() returns a pointer to const, but the object itself was made non-const, so
            // writing through the cast pointer is allowed.
            auto f = std::const_pointer_cast<VideoFrame>(frame(704, 576, time));
            f->droppedBefore = i < c.dropped.size() ? c.dropped[i] : 0;
            tap.present(f);
        }
        const std::optional<FrameShape> shape = tap.lastShape();
        ASSERT_TRUE(shape) << c.name;
        EXPECT_EQ(shape->frameRateNumerator, c.numerator) << c.name;
        EXPECT_EQ(shape->frameRateDenominator, c.denominator) << c.name;
    }

    // Four frames make the three equal intervals needed, the last frame lying one interval before
    // now.
    for (int i = 0; i < 4; ++i) tap_.present(frame(704, 576, now_ - (4 - i) * 33'366'667));
    session_->toggle();
    ASSERT_EQ(recorder_.requests.size(), 1u);
    EXPECT_EQ(recorder_.requests[0].frameRateNumerator, 30000);
    EXPECT_EQ(recorder_.requests[0].frameRateDenominator, 1001);
    // A late frame goes into the same file.
    tap_.present(frame(704, 576, now_ + 45'000'000));
    EXPECT_EQ(recorder_.requests.size(), 1u);
    EXPECT_EQ(last().frames, std::vector<int64_t>{now_ + 45'000'000});
}

TEST_F(RecordingSessionTest, RadioRecordsTheSoundAloneIntoTheMusicFolderInEitherFormat) {
    page(TuneModeRadio);
    struct Case {
        RecordFormat format;
        const char* extension;
    } const cases[] = {{RecordFormat::Compact, ".opus"}, {RecordFormat::Archive, ".flac"}};
    for (const Case& c : cases) {
        // The format picks the extension, so the two files do not compete for a name although the
        // clock for names stands still.
        session_->setFormat(c.format);
        session_->toggle();
        ASSERT_TRUE(session_->recording());
        EXPECT_FALSE(recorder_.requests.back().picture);
        EXPECT_EQ(recorder_.requests.back().format, c.format);
        char label[32];
        // Two digits keep the zero of the hundredths: 10005 would give "100.05MHz".
        std::snprintf(label, sizeof label, "%d.%02dMHz", harness_.state.CurrentFrequency / 100,
                      harness_.state.CurrentFrequency % 100);
        EXPECT_EQ(session_->path(),
                  folder_ / "m" / (std::string("efir-2026-12-18-030405-") + label + c.extension));
        // No sound has come yet, and a tick at the very start must not take that for a stalled
        // stream.
        session_->tick();
        EXPECT_THAT(harness_.form2.recordingLine, HasSubstr("● REC 00:00:00"));
        EXPECT_EQ(harness_.window.recordingLine, "");
        session_->toggle();
    }
}

// The second argument picks the wording. With a picture the length is left out; for sound alone
// 6'180'000'000 ns is rounded to 6.2 s and the frame counts are left out.
TEST(RecordedText, PictureCountsFramesAndSoundAloneItsLength) {
    RecordingStatus status;
    status.framesWritten = 250;
    status.framesDropped = 2;
    status.bytesWritten = 812006;
    EXPECT_EQ(recordedText("/r/a.mkv", true, status, 10 * kSecond),
              "recorded /r/a.mkv (250 frames, 2 dropped, 812006 bytes)");
    status.framesWritten = status.framesDropped = 0;
    EXPECT_EQ(recordedText("/r/b.opus", false, status, 6'180'000'000),
              "recorded /r/b.opus (6.2 s, 812006 bytes)");
}

TEST_F(RecordingSessionTest, NothingIsRecordedOverAndThePlayPageRecordsNothing) {
    tap_.present(frame(704, 576, now_));
    session_->toggle();
    const fs::path first = session_->path();
    session_->toggle();
    session_->toggle();  // the same second: the name is taken
    EXPECT_EQ(session_->path().filename().string(),
              first.stem().string() + "-2" + first.extension().string());
    session_->toggle();

    // On this page toggle() does nothing and does not throw, so it can be called without asking
    // mayRecord() first.
    harness_.form2.setActivePageIndex(TuneModePlay);
    EXPECT_FALSE(session_->mayRecord());
    session_->toggle();
    EXPECT_FALSE(session_->recording());
}

TEST_F(RecordingSessionTest, APageChangeAndTheCloseFinishTheFile) {
    tap_.present(frame(704, 576, now_));
    session_->toggle();
    page(TuneModeRadio);
    EXPECT_FALSE(session_->recording());
    EXPECT_EQ(recorder_.recordings[0]->finishLimits.size(), 1u);

    session_->toggle();
    ASSERT_TRUE(session_->recording());
    // Form2Close must finish the running file itself, since no toggle comes before it.
    EXPECT_TRUE(runHandler(harness_.errors, [&] { Form2Close(*harness_.ctx); }));
    EXPECT_FALSE(session_->recording());
    EXPECT_EQ(recorder_.recordings[1]->finishLimits.size(), 1u);
}

// The change of files is split in two: the tap holds back the odd-sized frame at once, while
// ending the old file and starting the next waits in the queue.
TEST_F(RecordingSessionTest, AnotherFrameSizeEndsTheFileAndStartsTheNext) {
    tap_.present(frame(704, 576, now_));
    session_->toggle();
    now_ += kSecond;
    tap_.present(frame(352, 288, now_));
    // Not passed on: the recording is for the other size.
    EXPECT_TRUE(recorder_.recordings[0]->frames.empty());
    queue_.runPending();
    ASSERT_EQ(recorder_.requests.size(), 2u);
    EXPECT_EQ(recorder_.recordings[0]->finishLimits.size(), 1u);
    EXPECT_EQ(recorder_.requests[1].width, 352);
    EXPECT_EQ(recorder_.requests[1].height, 288);
    // The new file counts its time from the change of size, one second after the first file's
    // start.
    EXPECT_EQ(recorder_.requests[1].startTime, now_);
    tap_.present(frame(352, 288, now_ + 1));
    EXPECT_EQ(recorder_.recordings[1]->frames.size(), 1u);
}

TEST_F(RecordingSessionTest, AFailureStopsItOnceLeavesFullScreenAndSaysWhereTheFileIs) {
    tap_.present(frame(704, 576, now_));
    harness_.window.showFullScreen(0);
    session_->toggle();
    const fs::path path = session_->path();
    recorder_.failed("No space left on device");
    // A broken recording may report more than once. Both reports are queued, but the first to run
    // ends the recording, and the second must add no message.
    recorder_.failed("No space left on device");
    EXPECT_TRUE(session_->recording());  // it comes back on the GUI thread
    queue_.runPending();
    EXPECT_FALSE(session_->recording());
    EXPECT_FALSE(harness_.window.fullScreenActive());
    ASSERT_EQ(harness_.errors.messages.size(), 1u);
    EXPECT_THAT(harness_.errors.messages[0], HasSubstr("No space left on device"));
    EXPECT_THAT(harness_.errors.messages[0], HasSubstr(path.string()));
}

// The limit holds for each stream by itself: one flowing stream does not excuse the other. The
// ages of 2 s and 1 ns are just past it.
TEST_F(RecordingSessionTest, AStreamThatBringsNothingForTwoSecondsStopsIt) {
    struct Case {
        const char* name;
        int64_t frameAge, soundAge;  // ns before now when each last came
        bool stops;
    } const cases[] = {
        {"both flow", 40'000'000, 10'000'000, false},
        {"no picture", 2 * kSecond + 1, 10'000'000, true},
        {"no sound", 40'000'000, 2 * kSecond + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness_.errors.messages.clear();
        tap_.present(frame(704, 576, now_));
        session_->toggle();
        ASSERT_TRUE(session_->recording());
        // Three seconds, so that a stream last heard from just over two seconds ago was still
        // alive after the start.
        now_ += 3 * kSecond;
        last().state.lastFrameTime = now_ - c.frameAge;
        last().state.lastSoundTime = now_ - c.soundAge;
        session_->tick();
        EXPECT_EQ(session_->recording(), !c.stops);
        EXPECT_EQ(harness_.errors.messages.size(), c.stops ? 1u : 0u);
        // Ends the case in which both streams flow; otherwise the next toggle() would stop that
        // recording instead of starting one.
        session_->stopRecording();
    }
}

// A file whose folder was deleted takes every write and is found by nobody: the recording stops
// and says so, at the next tick or when the user stops it first, and never says where it went.
TEST_F(RecordingSessionTest, AFileWhoseFolderWasDeletedStopsItAndThatIsSaid) {
    for (const bool tickFirst : {true, false}) {
        SCOPED_TRACE(tickFirst ? "the tick finds it" : "the user stops first");
        harness_.errors.messages.clear();
        tap_.present(frame(704, 576, now_));
        session_->toggle();
        ASSERT_TRUE(session_->recording());
        // With the folder in place a tick changes nothing, so the stop below is due to the
        // deletion alone.
        session_->tick();
        ASSERT_TRUE(session_->recording());
        const fs::path path = session_->path();
        // Removes the whole videos folder with the open file in it. The start in the second round
        // has to make the folder again.
        fs::remove_all(path.parent_path());
        if (tickFirst)
            session_->tick();
        else
            session_->toggle();
        EXPECT_FALSE(session_->recording());
        ASSERT_EQ(harness_.errors.messages.size(), 1u);
        EXPECT_THAT(harness_.errors.messages[0], HasSubstr(path.string() + " was deleted"));
        EXPECT_THAT(harness_.errors.messages[0], Not(HasSubstr("kept in")));
    }
}

TEST_F(RecordingSessionTest, WithoutTheCardsSoundTheTrackIsSilentAndThatIsSaidOnce) {
    makeSession(nullptr);
    tap_.present(frame(704, 576, now_));
    session_->toggle();
    EXPECT_EQ(recorder_.requests.back().soundRate, 0);
    // This stops and the next toggle starts a second silent recording, which must bring no second
    // message.
    session_->toggle();
    session_->toggle();
    ASSERT_EQ(harness_.errors.messages.size(), 1u);
    EXPECT_THAT(harness_.errors.messages[0], HasSubstr("--audio line-in"));
    session_->toggle();

    page(TuneModeRadio);
    harness_.errors.messages.clear();
    // On the radio page the sound is all there is to record, so without it the start fails with an
    // error instead of making a silent file.
    EXPECT_FALSE(runHandler(harness_.errors, [&] { session_->toggle(); }));
    EXPECT_FALSE(session_->recording());
}

TEST_F(RecordingSessionTest, ARecorderThatCannotStartLeavesNoFileAndSaysWhy) {
    recorder_.refuse = true;
    tap_.present(frame(704, 576, now_));
    EXPECT_FALSE(runHandler(harness_.errors, [&] { session_->toggle(); }));
    EXPECT_FALSE(session_->recording());
    ASSERT_EQ(harness_.errors.messages.size(), 1u);
    EXPECT_THAT(harness_.errors.messages[0], HasSubstr("x264enc"));
    // The file was made before the recorder was asked, so the session has to delete it after the
    // refusal. The folder itself stays.
    EXPECT_TRUE(fs::is_empty(folder_ / "v"));
}

TEST_F(RecordingSessionTest, AFolderThatCannotBeMadeIsSaidAtOnce) {
    fs::create_directories(folder_);
    // A plain file takes the folder's name, so making the folder fails. That happens before the
    // recorder is asked, hence no requests at the end.
    std::ofstream(folder_ / "v") << "a file where the folder would be";
    tap_.present(frame(704, 576, now_));
    EXPECT_FALSE(runHandler(harness_.errors, [&] { session_->toggle(); }));
    EXPECT_FALSE(session_->recording());
    ASSERT_EQ(harness_.errors.messages.size(), 1u);
    EXPECT_THAT(harness_.errors.messages[0], HasSubstr("Recording not started"));
    EXPECT_THAT(harness_.errors.messages[0], HasSubstr((folder_ / "v").string()));
    EXPECT_TRUE(recorder_.requests.empty());
}

}  // namespace
}  // namespace efir::test
