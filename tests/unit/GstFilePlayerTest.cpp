/*
 * Drives a GStreamer file player with real media files and checks what comes out at its two ends:
 * the pictures handed to a video sink and the positions read through MediaSeeking. The player
 * works on its own threads, so the tests poll for positions and pictures, while error reports
 * reach them through a GUI queue that has to be run. Positions are in units of 100 ns. The fixture
 * opens the player on a recording sink before each test and compares the reported errors
 * afterwards. Further tests check the file URIs, the release of pipelines and descriptors, and how
 * a GStreamer sample becomes a frame, lent or copied.
 */
#include <glib.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/Errors.h"
#include "platform/gst/ErrorCodes.h"
#include "platform/gst/FileUri.h"
#include "platform/gst/GstFilePlayer.h"
#include "platform/gst/SampleFrame.h"
#include "support/GuiQueue.h"
#include "support/MediaFiles.h"
#include "support/OwnedFrame.h"
#include "support/PrivatePulse.h"

namespace efir {
namespace {

using namespace std::chrono_literals;
using test::currentPosition;
using test::MediaFiles;
using test::waitForPosition;

constexpr int64_t kSecond = 10'000'000;   // 100 ns
// 10,000,000 / 25 = 400,000 units, or 40 ms; used as the tolerance where a seek or a stop may land
// on a neighbouring picture.
constexpr int64_t kFrame = kSecond / 25;  // one picture of the clip

// Keeps the latest picture and counts the calls. The tests wait for pictures by sleeping, without
// running the GUI queue, so present() comes in on another thread and each access takes the lock.
class RecordingSink : public VideoSink {
  public:
    void present(std::shared_ptr<const VideoFrame> frame) override {
        std::lock_guard lock(mutex_);
        // A frame may be on loan from a GStreamer buffer, which it holds until it goes; keeping a
        // copy lets the buffer return and leaves the bytes readable for the test.
        last_ = test::ownedCopy(*frame);
        ++presented_;
    }
    void clear() override {
        std::lock_guard lock(mutex_);
        last_.reset();
        // Counted even when there was no picture to drop, so a test can tell that clear() was not
        // called at all.
        ++cleared_;
    }
    // The shared pointer keeps the returned picture alive and unchanged when a later present() or
    // clear() replaces last_.
    std::shared_ptr<const VideoFrame> last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }
    int presented() const {
        std::lock_guard lock(mutex_);
        return presented_;
    }
    int cleared() const {
        std::lock_guard lock(mutex_);
        return cleared_;
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const VideoFrame> last_;
    int presented_ = 0, cleared_ = 0;
};

// Checks the condition at least once, then every 10 ms until it holds or the limit passes; false
// means it ran out of time. It does not run the GUI queue, so a condition that depends on posted
// work needs gui.runUntil instead.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Keeps the messages in the order they were shown, so that the number of reports can be checked as
// well as their text.
class RecordingReport : public ErrorReport {
  public:
    void show(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// Gives each test a player already opened on the sink. A test that wants an error must say so in
// expectedErrors, or TearDown fails it.
class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override { player.open(sink); }
    // Whatever went wrong while a test ran has been reported by then.
    void TearDown() override {
        // Reports still waiting in the queue have to be delivered before the comparison, or a late
        // error would go unnoticed.
        gui.runPending();
        EXPECT_EQ(errors.messages, expectedErrors);
    }

    // Throws when no file is rendered, so a test ends with a readable failure instead of following
    // a null pointer. Tests fetch it again after rendering another file.
    MediaSeeking& seeking() {
        MediaSeeking* s = player.seeking();
        if (!s) throw std::runtime_error("no file rendered");
        return *s;
    }
    // Plays until the position has passed the given one.
    int64_t playPast(int64_t position) {
        // Starts playback and leaves it running. The position that ended the wait is returned so
        // that callers can compare it with their goal once more.
        player.run();
        return waitForPosition(seeking(), [&](int64_t p) { return p > position; });
    }
    // Measures from wherever the player stands now: it must get more than a tenth of a second
    // (1,000,000 units) further. The player is left running.
    void expectPlays() {
        const int64_t from = currentPosition(seeking());
        EXPECT_GT(playPast(from + kSecond / 10), from + kSecond / 10);
    }

    const MediaFiles& media = MediaFiles::get();
    RecordingSink sink;
    test::GuiQueue gui;
    RecordingReport errors;
    // Empty by default, which makes an unexpected report a failure in every test of this fixture.
    std::vector<std::string> expectedErrors;
    // Declared last because it takes the queue's poster and the report when it is built; being
    // destroyed first, it also goes while the sink, the queue and the report still exist.
    GstFilePlayer player{gui.poster(), errors};
};

TEST_F(PlayerTest, RenderedClipStandsPrerolledWithItsDurationAndFirstPicture) {
    player.renderFile(media.clip);
    MediaSeeking& s = seeking();
    EXPECT_EQ(s.getDuration(), test::kClipDuration);
    EXPECT_EQ(s.getStopPosition(), test::kClipDuration);
    // Starting from -1 shows that getPositions really wrote both values, since 0 is a valid answer
    // for the current position.
    int64_t current = -1, stop = -1;
    s.getPositions(current, stop);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(stop, test::kClipDuration);

    // The picture it stands on reaches the sink at the file's size, planes packed.
    ASSERT_TRUE(waitUntil([&] { return sink.last() != nullptr; }));
    const auto frame = sink.last();
    EXPECT_EQ(frame->format, PixelFormat::I420);
    EXPECT_EQ(frame->width, test::kClipWidth);
    EXPECT_EQ(frame->height, test::kClipHeight);
    EXPECT_EQ(frame->stride, test::kClipWidth);
    // I420 has one luma byte a pixel and two chroma planes of a quarter of that each, so packed
    // planes take luma * 3 / 2 bytes; any padding would make the data larger.
    const size_t luma = test::kClipWidth * test::kClipHeight;
    ASSERT_EQ(frame->data.size(), luma * 3 / 2);
    // A white ball on black, no colour: dark corner, bright ball, neutral chroma.
    EXPECT_LT(frame->data[0], 24);
    // The ball may be anywhere in the first picture, so the brightest luma byte is looked for
    // rather than a fixed place.
    EXPECT_GT(*std::max_element(frame->data.begin(), frame->data.begin() + luma), 200);
    // Everything after the luma plane is chroma, where 128 stands for no colour.
    for (size_t i = luma; i < frame->data.size(); ++i) ASSERT_NEAR(frame->data[i], 128, 6) << i;

    // Rendering does not start playback.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(currentPosition(s), 0);
}

TEST_F(PlayerTest, PlayingAdvancesAndHandsOnPictures) {
    player.renderFile(media.clip);
    // The picture shown on rendering may or may not have arrived by now, so the count is compared
    // with this value and not with zero.
    const int before = sink.presented();
    EXPECT_GT(playPast(kSecond / 2), kSecond / 2);
    // Half a second holds about 12 pictures at 25 a second; asking for more than 5 leaves room for
    // a slow machine.
    EXPECT_GT(sink.presented(), before + 5);
    const auto frame = sink.last();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, test::kClipWidth);
    EXPECT_EQ(frame->height, test::kClipHeight);
}

TEST_F(PlayerTest, PauseHoldsThePositionAndPlayContinuesFromIt) {
    player.renderFile(media.clip);
    playPast(3 * kSecond / 10);
    player.pause();
    const int64_t paused = currentPosition(seeking());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(currentPosition(seeking()), paused);

    player.run();
    // Waits for any change, not for a larger position: a player that started over from 0 would end
    // the wait at once and fail the next check.
    const int64_t resumed = waitForPosition(seeking(), [&](int64_t p) { return p != paused; });
    EXPECT_GT(resumed, paused);
    EXPECT_LT(resumed, paused + kSecond / 2);  // from where it stood, not from the start
}

TEST_F(PlayerTest, StopKeepsThePositionAndRewindingKeepsTheStop) {
    player.renderFile(media.clip);
    playPast(3 * kSecond / 10);
    player.stop();
    const int64_t stopped = currentPosition(seeking());
    // The position must still be past the point playback reached; a stop that rewound by itself
    // would give 0 here.
    EXPECT_GT(stopped, 3 * kSecond / 10);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(currentPosition(seeking()), stopped);

    // What the Stop button does next.
    MediaSeeking& s = seeking();
    // The stop value is passed along with AM_SEEKING_NoPositioning, so only the current position
    // moves and the stop must read the same afterwards.
    s.setPositions(0, AM_SEEKING_AbsolutePositioning, s.getStopPosition(),
                   AM_SEEKING_NoPositioning);
    int64_t current = -1, stop = -1;
    s.getPositions(current, stop);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(stop, test::kClipDuration);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(currentPosition(s), 0);  // still stopped
    expectPlays();
}

TEST_F(PlayerTest, SeekLandsAtTheTargetAndKeepsTheRunState) {
    struct Case {
        bool playing;
        int64_t target;
    };
    // Targets of 2.5 s and 7.04 s while stopped, 4 s and about 1.23 s while playing. The last one,
    // 12,345,678 / 400,000 = 30.86, falls between two pictures.
    for (const Case c : {Case{false, 25 * kSecond / 10}, Case{false, 7'040'000 * 10},
                         Case{true, 4 * kSecond}, Case{true, 12'345'678}}) {
        SCOPED_TRACE(::testing::Message() << "playing " << c.playing << " target " << c.target);
        // Rendering afresh puts each case back at position 0, not playing, so no case inherits the
        // run state of the one before.
        player.renderFile(media.clip);
        MediaSeeking& s = seeking();
        if (c.playing) playPast(kSecond / 10);
        s.setPositions(c.target, AM_SEEKING_AbsolutePositioning, 0, AM_SEEKING_NoPositioning);
        const int64_t landed = currentPosition(s);
        EXPECT_EQ(s.getStopPosition(), test::kClipDuration);
        if (c.playing) {
            // While playing, the clock runs on between the seek and the reading, so the upper
            // bound is half a second and the lower one a single picture.
            EXPECT_GE(landed, c.target - kFrame);
            EXPECT_LT(landed, c.target + kSecond / 2);
            const int64_t later = waitForPosition(s, [&](int64_t p) { return p > landed; });
            EXPECT_GT(later, landed);
        } else {
            // Without playback the position may differ from the target by one picture at most, and
            // must then stay where it landed.
            EXPECT_NEAR(landed, c.target, kFrame);
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(currentPosition(s), landed);
        }
    }
}

TEST_F(PlayerTest, AStopPositionEndsPlaybackThereAndIsReported) {
    player.renderFile(media.clip);
    MediaSeeking& s = seeking();
    // Here the first position is the one ignored: only the stop moves, to 2 s.
    s.setPositions(0, AM_SEEKING_NoPositioning, 2 * kSecond, AM_SEEKING_AbsolutePositioning);
    EXPECT_EQ(s.getStopPosition(), 2 * kSecond);
    // Starting at 1.7 s leaves 0.3 s to play before the stop.
    s.setPositions(17 * kSecond / 10, AM_SEEKING_AbsolutePositioning, 0, AM_SEEKING_NoPositioning);
    player.run();
    const int64_t end = waitForPosition(s, [](int64_t p) { return p >= 2 * kSecond; });
    EXPECT_NEAR(end, 2 * kSecond, kFrame);
    // Time enough to run well past the stop if playback had not ended there.
    std::this_thread::sleep_for(300ms);
    int64_t current = -1, stop = -1;
    s.getPositions(current, stop);
    EXPECT_NEAR(current, 2 * kSecond, kFrame);
    EXPECT_EQ(stop, 2 * kSecond);
    // A stop position limits playback, not the length of the file that is reported.
    EXPECT_EQ(s.getDuration(), test::kClipDuration);
}

TEST_F(PlayerTest, AtTheEndThePositionStaysThereUntilARewind) {
    player.renderFile(media.clip);
    MediaSeeking& s = seeking();
    // Begins 0.3 s before the end, so the test does not have to play the whole clip.
    s.setPositions(test::kClipDuration - 3 * kSecond / 10, AM_SEEKING_AbsolutePositioning, 0,
                   AM_SEEKING_NoPositioning);
    player.run();
    // The end is expected exactly, with no tolerance of a picture: the position reported there is
    // the duration itself.
    EXPECT_EQ(waitForPosition(s, [](int64_t p) { return p >= test::kClipDuration; }),
              test::kClipDuration);
    // Playing again at the end changes nothing.
    std::this_thread::sleep_for(300ms);
    player.run();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(currentPosition(s), test::kClipDuration);

    // A rewind while running plays again from the start.
    s.setPositions(0, AM_SEEKING_AbsolutePositioning, 0, AM_SEEKING_NoPositioning);
    // The player is still running, so the position may already have moved on from 0 when it is
    // read; it must only be near the start.
    EXPECT_LT(currentPosition(s), kSecond / 2);
    expectPlays();
}

TEST_F(PlayerTest, WithoutAFileNothingHappensAndDroppingAFileClearsThePicture) {
    // Each of these calls must be harmless with no file rendered, and must not clear a sink that
    // was given nothing.
    player.run();
    player.pause();
    player.stop();
    player.disconnectAll();
    EXPECT_EQ(player.seeking(), nullptr);
    EXPECT_EQ(sink.cleared(), 0);

    player.renderFile(media.clip);
    // Wait for a picture first; otherwise the null check after disconnectAll() could pass just
    // because none had arrived yet.
    ASSERT_TRUE(waitUntil([&] { return sink.last() != nullptr; }));
    player.disconnectAll();
    EXPECT_EQ(player.seeking(), nullptr);
    EXPECT_EQ(sink.last(), nullptr);
    player.run();  // nothing rendered again: still nothing to run
    EXPECT_EQ(player.seeking(), nullptr);

    // A second file replaces the first.
    player.renderFile(media.clip);
    player.renderFile(media.tiny);
    // The two files are told apart by duration: 10,000 units are 1 ms, far below the clip's
    // length.
    EXPECT_LT(seeking().getDuration(), 10'000);  // under a millisecond
    player.renderFile(media.clip);
    EXPECT_EQ(seeking().getDuration(), test::kClipDuration);

    // Closing drops the file and the picture as disconnectAll() does, and also lets go of the
    // window, so a later renderFile() leaves nothing to seek in.
    player.close();
    EXPECT_EQ(player.seeking(), nullptr);
    EXPECT_EQ(sink.last(), nullptr);
    // Closed: a file has no window to go to.
    player.renderFile(media.clip);
    EXPECT_EQ(player.seeking(), nullptr);
}

// Counts the entries of Linux's /proc/self/fd. The descriptor opened to read the directory is
// counted too, but equally in each call, so it does not disturb a comparison.
size_t openDescriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
}

// Counts the pipelines alive through GStreamer's tracing hooks: each one made from the
// watch's creation on is followed until it is finalised.
struct PipelineWatch {
    // GObject needs the parent instance as the first member, and likewise the parent class below,
    // because the pointers are cast between the two types.
    GstTracer parent;
};
struct PipelineWatchClass {
    GstTracerClass parent;
};
// Generates pipeline_watch_get_type() and expects functions named pipeline_watch_init and
// pipeline_watch_class_init, which is why the latter exists although it is empty.
G_DEFINE_TYPE(PipelineWatch, pipeline_watch, GST_TYPE_TRACER)

std::atomic<int> livePipelines{0};

// Runs on whichever thread drops the pipeline's last reference, hence the atomic counter.
void pipelineFinalised(gpointer, GObject*) {
    --livePipelines;
}

// The hook is called for every new element, so all but whole pipelines are passed over. A weak
// reference tells when the pipeline goes without keeping it alive, which would spoil the count.
void elementNew(GObject*, GstClockTime, GstElement* element) {
    if (!GST_IS_PIPELINE(element)) return;
    ++livePipelines;
    g_object_weak_ref(G_OBJECT(element), pipelineFinalised, nullptr);
}

void pipeline_watch_class_init(PipelineWatchClass*) {}

void pipeline_watch_init(PipelineWatch* self) {
    gst_tracing_register_hook(GST_TRACER(self), "element-new", G_CALLBACK(elementNew));
}

// Installs the watch once (the tracing system keeps it for the process) and counts.
int pipelinesAlive() {
    // The static is made on the first call only. Pipelines older than that are not counted, so a
    // test takes its starting count before it renders anything.
    static GstTracer* const watch = GST_TRACER(g_object_new(pipeline_watch_get_type(), nullptr));
    (void)watch;
    return livePipelines;
}

TEST_F(PlayerTest, EachFileIsReleasedWhenTheNextOpensAndAtClose) {
    // The starting count, against which the later ones are compared.
    const int pipelines = pipelinesAlive();
    player.renderFile(media.clip);  // the first one loads the plug-ins
    // Taken with the clip open and the plug-ins loaded, so descriptors that stay open after the
    // first load are not mistaken for a leak.
    const size_t descriptors = openDescriptors();
    const std::string missing = (media.folder / "missing.webm").string();
    // In every ten rounds the first plays, the last fails on a missing file, and the eight between
    // only open one, odd rounds the clip and even ones the tiny file.
    for (int i = 0; i < 50; ++i) {
        // Played, only opened, or failing to open: each goes the same way.
        if (i % 10 == 9) {
            EXPECT_THROW(player.renderFile(missing), EDirectShowException);
        } else if (i % 10 == 0) {
            player.renderFile(media.clip);
            playPast(kSecond / 10);
        } else {
            player.renderFile(i % 2 ? media.clip : media.tiny);
        }
        // One more than at the start is the file now open; a second one would mean the previous
        // file was still held.
        ASSERT_LE(pipelinesAlive(), pipelines + 1) << "after file " << i;
    }
    // The last round, i = 49, is a failing one, so no file is open at this point.
    EXPECT_LE(openDescriptors(), descriptors);
    player.close();
    EXPECT_EQ(pipelinesAlive(), pipelines);
}

std::string codeText(uint32_t code) {
    char text[32];
    // Lower-case hexadecimal without leading zeros: a code of 255 gives " ($ff).".
    std::snprintf(text, sizeof text, " ($%x).", code);
    return text;
}

TEST_F(PlayerTest, BadInputFailsWithTheFrameworksTextAndACodeAndThePlayerStaysUsable) {
    const auto& folder = media.folder;
    test::writeFile(folder / "empty.webm", "");
    test::writeFile(folder / "text.webm", "This is a shopping list, not a film.\n");
    // Only the first 3000 bytes of a good file. The code is checked, but the wording is left open
    // in the table below.
    test::writeFile(folder / "cut.webm", test::readFile(media.clip).substr(0, 3000));
    std::filesystem::create_directories(folder / "a folder.webm");
    // Where a name with a NUL would lead if the NUL were dropped.
    std::filesystem::copy_file(media.clip, folder / "clip.webm.x",
                               std::filesystem::copy_options::overwrite_existing);

    const std::string aFolder = (folder / "a folder.webm").string();
    struct Case {
        std::string path;
        uint32_t code;
        std::string text;  // GStreamer's message, or empty where it may vary
    };
    const Case cases[] = {
        {(folder / "missing.webm").string(), kFileNotFound, "Resource not found."},
        {aFolder, kAccessDenied, "\"" + aFolder + "\" is a directory."},
        {(folder / "empty.webm").string(), kInvalidFileFormat, "Stream contains no data."},
        {(folder / "text.webm").string(), kInvalidFileFormat,
         "Could not determine type of stream."},
        {(folder / "cut.webm").string(), kInvalidFileFormat, ""},
        {media.unknownCodecs.string(), kUnsupportedStream,
         "Your GStreamer installation is missing a plug-in."},
        {"", kInvalidName, "Invalid file name."},
        // Cut at the NUL, the name would open the clip.
        {media.clip.string() + std::string(1, '\0') + ".x", kInvalidName, "Invalid file name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        player.renderFile(media.clip);  // a good file first: the failure must drop it
        try {
            player.renderFile(c.path);
            // Reached only if no exception came, which would otherwise let the case pass unseen.
            ADD_FAILURE() << "rendered";
        } catch (const EDirectShowException& e) {
            EXPECT_EQ(e.code(), c.code);
            const std::string message = e.what();
            const std::string suffix = codeText(c.code);
            // Ensures that there is text before the code, and that the unsigned subtraction below
            // cannot wrap round on a short message.
            ASSERT_GT(message.size(), suffix.size() + 1);
            EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
            if (!c.text.empty()) {
                EXPECT_EQ(message, c.text + suffix);
            }
        }
        // The good file rendered just before must be gone too: a failed open leaves neither a file
        // to seek in nor a picture on show.
        EXPECT_EQ(player.seeking(), nullptr);
        EXPECT_EQ(sink.last(), nullptr);

        player.renderFile(media.clip);
        EXPECT_EQ(seeking().getDuration(), test::kClipDuration);
        expectPlays();
    }
}

// Each name holds the clip while a decoy (the tiny file) lies where a badly built URI would
// lead: the clip must play, and with the clip gone the name must not be found.
TEST_F(PlayerTest, NamesWithSpecialCharactersOpenExactlyThatFile) {
    struct Case {
        std::string name;
        std::string decoy;  // where a mis-parsed URI would point; empty: none
    };
    // Cut at "#" or "?", the name becomes "hash" or "question"; decoded once too often, "%41"
    // turns into "A" and "%2e%2e" into "..". Each of those names exists as the decoy, so such a
    // mistake opens a file instead of failing by luck.
    const Case cases[] = {
        {"with space.webm", "with"},          {"quote's \"double\".webm", "quote"},
        {"hash#part.webm", "hash"},           {"question?query=1.webm", "question"},
        {"percent%41.webm", "percentA.webm"}, {"percent%2e%2e", "percent.."},
        {"Кириллица и пробел.webm", ""},      {"mixed #1 ?x %20 'ё'.webm", "mixed "},
    };
    const auto folder = media.folder / "names";
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / c.name;
        std::filesystem::copy_file(media.clip, path,
                                   std::filesystem::copy_options::overwrite_existing);
        if (!c.decoy.empty())
            std::filesystem::copy_file(media.tiny, folder / c.decoy,
                                       std::filesystem::copy_options::overwrite_existing);
        player.renderFile(path.string());
        // The duration tells the clip from the decoy, which is the tiny file.
        EXPECT_EQ(seeking().getDuration(), test::kClipDuration);
        expectPlays();

        // The decoy stays, so a lookup that strays to it would succeed here and be caught.
        std::filesystem::remove(path);
        try {
            player.renderFile(path.string());
            ADD_FAILURE() << "rendered";
        } catch (const EDirectShowException& e) {
            EXPECT_EQ(e.code(), kFileNotFound);
        }
        EXPECT_EQ(player.seeking(), nullptr);
    }
}

TEST_F(PlayerTest, ARelativeNameIsTakenFromTheWorkingDirectory) {
    // The working directory belongs to the whole process, so it is kept and put back for the tests
    // that follow.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(media.folder);
    try {
        // If the ".." were resolved in the text alone, the name would become "clip.webm", which
        // exists, and the file would open.
        player.renderFile("./sub/../clip.webm");  // "sub" is absent: the ".." stays a path step
        ADD_FAILURE() << "rendered";
    } catch (const EDirectShowException& e) {
        EXPECT_EQ(e.code(), kFileNotFound);
    }
    player.renderFile("clip.webm");
    std::filesystem::current_path(before);
    EXPECT_EQ(seeking().getDuration(), test::kClipDuration);
}

TEST_F(PlayerTest, WithoutASoundServerPicturesKeepTheirTimes) {
    const char* old = std::getenv("PULSE_SERVER");
    // Copied at once, because the pointer from getenv may no longer be good after setenv.
    const std::string saved = old ? old : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/efir-test", 1);
    player.renderFile(media.clip);
    // A variable that was not set has to be removed again; setting it to an empty string would not
    // be the same state.
    if (old)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");

    const auto start = std::chrono::steady_clock::now();
    const int64_t reached = playPast(kSecond);
    // One microsecond is ten units of 100 ns, hence the factor 10 below. After 1.1 s, for example,
    // the position may be at most 11,000,000 plus 2,000,000 units of slack.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_GT(reached, kSecond);
    // Played against the clock, never ahead of it (an unsynchronised sink would race through).
    EXPECT_LT(reached, elapsed.count() * 10 + kSecond / 5);
}

// The streams the sound server is playing now.
size_t soundStreams(const test::PrivatePulse& pulse) {
    // The short list has one line for each stream, so the line ends give their number.
    const std::string list = pulse.pactl({"list", "short", "sink-inputs"}).output;
    return std::count(list.begin(), list.end(), '\n');
}

TEST_F(PlayerTest, ASoundServerThatGoesIsReportedOnceAndPlayBringsTheSoundBack) {
    test::PrivatePulse pulse;
    ASSERT_TRUE(pulse.start()) << pulse.log();
    const test::PulseServerVariable server(pulse.server());
    player.renderFile(media.clip);
    playPast(kSecond / 2);
    // The sound has to be playing before the server is taken away, or the test would not show a
    // loss in the middle of a run.
    ASSERT_TRUE(waitUntil([&] { return soundStreams(pulse) == 1; }));

    pulse.stop();
    // The report is posted to the GUI queue, so the queue must run while waiting; sleeping alone
    // would not deliver it.
    ASSERT_TRUE(gui.runUntil([&] { return !errors.messages.empty(); }));
    const std::string message = errors.messages[0];
    const std::string suffix = codeText(kFail);
    ASSERT_GT(message.size(), suffix.size() + 1) << message;
    EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
    // Everything else the failing run posts adds nothing.
    std::this_thread::sleep_for(300ms);
    gui.runPending();
    EXPECT_EQ(errors.messages.size(), 1u);
    // Tells TearDown that this one report was wanted; another that came later would still fail the
    // test.
    expectedErrors = errors.messages;
    const int64_t stopped = currentPosition(seeking());
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(currentPosition(seeking()), stopped);

    // Play goes on from there, with sound again.
    ASSERT_TRUE(pulse.start()) << pulse.log();
    player.run();
    // As after a pause, any change ends the wait, and the two checks below tell going on from
    // starting over.
    const int64_t resumed = waitForPosition(seeking(), [&](int64_t p) { return p != stopped; });
    EXPECT_GT(resumed, stopped);
    EXPECT_LT(resumed, stopped + kSecond / 2);
    EXPECT_TRUE(waitUntil([&] { return soundStreams(pulse) == 1; }));
    EXPECT_GT(playPast(resumed + kSecond / 5), resumed + kSecond / 5);
    player.close();  // before this test's sound server goes
}

TEST(FileUri, DecodesBackToExactlyTheAbsolutePath) {
    // The names hold characters with a meaning in URIs, dot steps that must not be shortened, and
    // literal "%2F%00", whose percent signs must be escaped themselves to come back unchanged.
    const std::string names[] = {"/tmp/a b/c#d?e%41f.webm", "/tmp/\"q\" 'r'/Видео.webm",
                                 "/tmp/x/../y/./z", "/tmp/%2F%00"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string uri = fileUri(name);
        EXPECT_EQ(uri.rfind("file:///", 0), 0u) << uri;
        // Left bare, these characters would end the path or be invalid in it; the percent sign is
        // missing from the list because escapes contain it.
        EXPECT_EQ(uri.find_first_of(" #?\""), std::string::npos) << uri;
        // GLib does the decoding, independently of fileUri(), and returns a string that the caller
        // must free.
        gchar* back = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(back), name);
        g_free(back);
    }
}

// Lines of each plane hold the line number and the plane; padding holds 0xEE.
GstSample* paddedSample(GstVideoFormat format, int width, int height, std::vector<int> strides) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, format, width, height);
    gsize offsets[GST_VIDEO_MAX_PLANES] = {};
    gint strideArray[GST_VIDEO_MAX_PLANES] = {};
    gsize size = 0;
    const int planes = GST_VIDEO_INFO_N_PLANES(&info);
    // Lays the planes one after another by their padded size. I420 at 6x4 with strides 8, 4, 4
    // gives offsets 0, 32 and 40 and a size of 48 bytes.
    for (int p = 0; p < planes; ++p) {
        offsets[p] = size;
        strideArray[p] = strides[p];
        size += static_cast<gsize>(strides[p]) * GST_VIDEO_INFO_COMP_HEIGHT(&info, p);
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    std::fill(map.data, map.data + size, 0xEE);
    for (int p = 0; p < planes; ++p) {
        // YUY2 packs two pixels into 4 bytes, so an odd width is rounded up: 3 pixels take 8
        // bytes.
        const int lineBytes = format == GST_VIDEO_FORMAT_YUY2 ? (width + 1) / 2 * 4
                                                              : GST_VIDEO_INFO_COMP_WIDTH(&info, p);
        for (int line = 0; line < GST_VIDEO_INFO_COMP_HEIGHT(&info, p); ++line)
            std::fill_n(map.data + offsets[p] + line * strides[p], lineBytes, p * 16 + line);
    }
    gst_buffer_unmap(buffer, &map);
    // Caps carry only format and size; the meta is what tells a reader the real offsets and
    // strides of this buffer.
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, format, width, height, planes,
                                   offsets, strideArray);
    GstCaps* caps = gst_video_info_to_caps(&info);
    // The sample takes its own references to buffer and caps, so those made here are dropped. The
    // caller owns the sample and must unref it.
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return sample;
}

// What the window reads of a frame: each plane's lines, the bytes a line holds.
std::vector<uint8_t> linesRead(const VideoFrame& frame) {
    // Keeps the bytes readable for as long as the lines are being copied, which matters when the
    // frame is only on loan.
    const auto held = frame.hold();
    std::vector<uint8_t> lines;
    // Appends the used bytes of each line, leaving out the padding, and returns where the next
    // plane starts.
    const auto plane = [&](size_t at, size_t stride, size_t bytes, int count) {
        for (int line = 0; line < count; ++line)
            lines.insert(lines.end(), frame.bytes() + at + line * stride,
                         frame.bytes() + at + line * stride + bytes);
        return at + stride * count;
    };
    const size_t stride = frame.stride;
    if (frame.format == PixelFormat::YUY2) {
        plane(0, stride, (frame.width + 1) / 2 * 4, frame.height);
        return lines;
    }
    // A frame stores only the luma stride. The chroma stride follows from it, rounded up: 8 gives
    // 4, and 5 gives 3.
    const size_t chroma = (stride + 1) / 2;
    size_t at = plane(0, stride, frame.width, frame.height);
    at = plane(at, chroma, (frame.width + 1) / 2, (frame.height + 1) / 2);
    plane(at, chroma, (frame.width + 1) / 2, (frame.height + 1) / 2);
    return lines;
}

// A buffer whose planes lie as the window reads them is lent, held until the frame goes;
// another is copied without its padding.
TEST(SampleFrame, LentWhereThePlanesFitElseCopied) {
    gst_init(nullptr, nullptr);
    struct Case {
        GstVideoFormat format;
        int width, height;
        std::vector<int> strides;
        bool lent;
        PixelFormat expectedFormat;
        int expectedStride;
        std::vector<std::pair<int, int>> planes;  // bytes a line, lines
    };
    // The chroma strides decide. With luma 8 the window reads chroma at (8 + 1) / 2 = 4, so 8, 4,
    // 4 can be lent, but 8, 6, 6 cannot and is copied to a stride of 6. YUY2 has a single plane,
    // so its stride of 12 is taken as it is.
    const Case cases[] = {
        {GST_VIDEO_FORMAT_I420,
         6,
         4,
         {8, 4, 4},
         true,
         PixelFormat::I420,
         8,
         {{6, 4}, {3, 2}, {3, 2}}},
        {GST_VIDEO_FORMAT_I420,
         5,
         3,
         {16, 8, 8},
         true,
         PixelFormat::I420,
         16,
         {{5, 3}, {3, 2}, {3, 2}}},
        {GST_VIDEO_FORMAT_I420,
         6,
         4,
         {8, 6, 6},
         false,
         PixelFormat::I420,
         6,
         {{6, 4}, {3, 2}, {3, 2}}},
        {GST_VIDEO_FORMAT_YUY2, 3, 2, {12}, true, PixelFormat::YUY2, 12, {{8, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.strides[0]);
        GstSample* sample = paddedSample(c.format, c.width, c.height, c.strides);
        // A reference of the test's own keeps the buffer alive, so its count can still be read
        // after the sample and the frame have gone.
        GstBuffer* buffer = gst_buffer_ref(gst_sample_get_buffer(sample));
        auto frame = frameFromSample(sample);
        gst_sample_unref(sample);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->loan != nullptr, c.lent);
        // With the sample released, the test holds one reference and a lent frame the second; a
        // copied frame holds none.
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(buffer), c.lent ? 2 : 1);
        EXPECT_EQ(frame->format, c.expectedFormat);
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        EXPECT_EQ(frame->stride, c.expectedStride);
        std::vector<uint8_t> expected;
        for (size_t p = 0; p < c.planes.size(); ++p)
            for (int line = 0; line < c.planes[p].second; ++line)
                expected.insert(expected.end(), c.planes[p].first,
                                static_cast<uint8_t>(p * 16 + line));
        EXPECT_EQ(linesRead(*frame), expected);
        frame.reset();
        // The loan ends with the frame: only the test's own reference may be left.
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(buffer), 1);
        gst_buffer_unref(buffer);
    }
}

// A format that is neither I420 nor YUY2, here RGBx, gives a null frame, and the sample still
// belongs to the caller.
TEST(SampleFrame, OtherFormatsAreNotHandedOn) {
    gst_init(nullptr, nullptr);
    GstSample* sample = paddedSample(GST_VIDEO_FORMAT_RGBx, 4, 2, {16});
    EXPECT_EQ(frameFromSample(sample), nullptr);
    gst_sample_unref(sample);
}

}  // namespace
}  // namespace efir
