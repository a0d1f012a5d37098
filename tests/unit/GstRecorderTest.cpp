/*
 * Records made-up pictures and tones through a GstRecorder, then compares the recording's own
 * counters with what ffprobe and ffmpeg read back from the file. A test opens a descriptor, puts
 * it in a request, starts a recording and pushes frames and sound stamped relative to the
 * request's startTime. It calls finish before it probes the file, since only then are the size and
 * the duration settled. Failure reasons arrive through a callback and are gathered in the fixture
 * under a mutex. The later tests cover lost frames, a slow encoder, input that does not match,
 * failing writes, a stuck sink and a missing encoder.
 */
#include <fcntl.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/gst/GstRecorder.h"
#include "support/FileSizeLimit.h"

namespace efir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FileSizeLimit;

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int64_t kPeriod = 40'000'000;  // ns: 25 frames a second
constexpr int kSoundRate = 48000;
// 960 / 48000 s is half of kPeriod, so two blocks cover one frame's time. Tests that push both
// kinds rely on this to keep sound and picture equally long.
constexpr int kBlock = 960;  // 20 ms

// Steady clock time in nanoseconds. Requests take their startTime from it, and capture times are
// offsets from that, so the stamps don't jump when the wall clock is set.
int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What a command prints.
std::string output(const std::string& command) {
    // The command runs in a shell, so callers put quotes around paths. If the pipe can't be opened
    // the text is empty, just as for a command that prints nothing.
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

using Fields = std::map<std::string, std::string>;

// ffprobe's view of a file: its streams, frames counted by decoding, and its container.
struct Probe {
    std::vector<Fields> streams;
    Fields format;
};

// Splits one line of ffprobe's compact output. "stream|codec_name=h264|codec_type=video" gives two
// entries: the leading "stream" has no equals sign and is passed over. The cut is at the first
// equals sign, so a value may hold more of them.
Fields fieldsOf(const std::string& line) {
    Fields fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '|');) {
        const size_t equals = field.find('=');
        if (equals != std::string::npos) fields[field.substr(0, equals)] = field.substr(equals + 1);
    }
    return fields;
}

// Compact output has one line per section, beginning with the section's name, which decides where
// its fields go. If ffprobe fails, both members stay empty: a lookup with at() then throws and
// fails the test.
Probe probe(const fs::path& file) {
    Probe probe;
    std::istringstream lines(
        output("ffprobe -v error -count_frames -show_entries "
               "stream=codec_name,codec_type,field_order,nb_read_frames:"
               "format=format_name,duration -of compact '" +
               file.string() + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("stream|", 0) == 0) probe.streams.push_back(fieldsOf(line));
        if (line.rfind("format|", 0) == 0) probe.format = fieldsOf(line);
    }
    return probe;
}

// Returns the first stream of that type, or nullptr. The pointer leads into the given Probe, so
// keep that in a variable for as long as the result is used.
const Fields* streamOf(const Probe& probe, const std::string& type) {
    for (const Fields& stream : probe.streams)
        if (stream.at("codec_type") == type) return &stream;
    return nullptr;
}

// The decoded sound of a file, its first channel.
std::vector<int16_t> decodedSound(const fs::path& file) {
    // -ac 1 mixes stereo down to one channel. The tests push the same value left and right, so the
    // result has one sample per stereo frame and its size can be compared with a count of frames.
    const std::string raw =
        output("ffmpeg -v error -i '" + file.string() + "' -map 0:a -ac 1 -f s16le - 2>/dev/null");
    // Two bytes a sample, copied as they are, which takes a little-endian host to match s16le.
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// A picture that changes from frame to frame, so the encoders have something to do.
VideoFrame frameAt(int64_t captureTime, int number, PixelFormat format = PixelFormat::YUY2,
                   int width = kWidth, int height = kHeight) {
    VideoFrame frame;
    frame.format = format;
    frame.width = width;
    frame.height = height;
    frame.interlaced = true;
    // YUY2 packs two bytes per pixel into one plane: 352 x 288 gives a stride of 704 and 202,752
    // bytes. I420 has a full luma plane and two quarter-size chroma planes: 101,376 * 3 / 2 =
    // 152,064 bytes.
    frame.stride = format == PixelFormat::YUY2 ? width * 2 : width;
    const size_t luma = static_cast<size_t>(frame.stride) * height;
    frame.data.resize(format == PixelFormat::YUY2 ? luma : luma * 3 / 2);
    // Column plus row plus four times the number, cut to a byte: a diagonal ramp that shifts by 4
    // with each frame and comes round again after 64.
    for (size_t i = 0; i < frame.data.size(); ++i)
        frame.data[i] = static_cast<uint8_t>(i % frame.stride + i / frame.stride + 4 * number);
    frame.captureTime = captureTime;
    return frame;
}

// A 1 kHz tone in stereo blocks.
class Tone {
  public:
    // The block points into samples_, which the next call overwrites. frame_ runs on from block to
    // block, so the tone has no jump in phase where two blocks meet.
    SoundBlock next(int64_t captureTime) {
        samples_.resize(kBlock * 2);
        for (int i = 0; i < kBlock; ++i, ++frame_) {
            const auto value =
                static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * frame_ / kSoundRate));
            samples_[2 * i] = samples_[2 * i + 1] = value;
        }
        return SoundBlock{samples_.data(), kBlock, kSoundRate, 2, captureTime};
    }

  private:
    std::vector<int16_t> samples_;
    int64_t frame_ = 0;
};

// Each test gets a fixture of its own, and so its own folder, recorder and list of failures.
class GstRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/efir-recorder-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder_ = name;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Opens an empty file for writing. The descriptor goes into a request and the tests don't
    // close it themselves; the missing encoder test checks that it is closed even when start
    // fails.
    int create(const std::string& name) {
        return ::open((folder_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }

    // A soundRate of 0 asks for a recording without a sound source, and the channels go to 0 with
    // it. startTime is taken here, so build the request shortly before starting.
    RecordingRequest request(int fd, RecordFormat format, bool picture, int soundRate = kSoundRate,
                             PixelFormat pixels = PixelFormat::YUY2) {
        RecordingRequest request;
        request.fd = fd;
        request.format = format;
        request.picture = picture;
        request.pixelFormat = pixels;
        request.width = kWidth;
        request.height = kHeight;
        request.interlaced = true;
        request.soundRate = soundRate;
        request.soundChannels = soundRate ? 2 : 0;
        request.startTime = now();
        return request;
    }

    // The callback takes the lock because it may run on a thread other than the test's. It holds
    // `this`, so the recording must be gone before the fixture is; the tests keep it in a local
    // variable.
    std::unique_ptr<Recording> start(const RecordingRequest& request) {
        return recorder_.start(request, [this](const std::string& reason) {
            std::lock_guard lock(mutex_);
            failures_.push_back(reason);
        });
    }

    // Returns a copy, so that the caller can compare it after the lock is released.
    std::vector<std::string> failures() {
        std::lock_guard lock(mutex_);
        return failures_;
    }

    // Frames and sound from two threads at twice the real pace (the encoders keep up with
    // that), stamped as captured `frames` periods from the start.
    static void feed(Recording& recording, const RecordingRequest& request, int frames) {
        // Two blocks per frame period, 10 ms apart where 20 ms were "captured". For 50 frames that
        // is 100 blocks, or 96,000 sample frames: exactly two seconds, like the picture.
        std::thread sound([&] {
            if (!request.soundRate) return;
            Tone tone;
            for (int64_t t = 0; t < frames * kPeriod; t += kPeriod / 2) {
                recording.pushSound(tone.next(request.startTime + t));
                std::this_thread::sleep_for(10ms);
            }
        });
        if (request.picture) {
            for (int i = 0; i < frames; ++i) {
                recording.pushFrame(
                    frameAt(request.startTime + i * kPeriod, i, request.pixelFormat));
                std::this_thread::sleep_for(20ms);
            }
        }
        // The thread uses this function's arguments by reference, so it has to end before feed
        // returns. The join also means that all the sound has been pushed by then.
        sound.join();
    }

    fs::path folder_;
    GstRecorder recorder_;
    std::mutex mutex_;
    std::vector<std::string> failures_;
};

// Runs the same two seconds through each row of the table. The silent row pushes no sound yet
// expects an opus track, and the radio rows push no picture and expect a single stream.
TEST_F(GstRecorderTest, EachFormatWritesItsCodecsWithEveryFramePushed) {
    constexpr auto YUY2 = PixelFormat::YUY2;
    constexpr auto I420 = PixelFormat::I420;
    struct Case {
        const char* name;
        RecordFormat format;
        bool picture;
        int soundRate;
        PixelFormat pixels;
        const char* container;
        const char* video;  // codec; nullptr: none
        const char* sound;
    } cases[] = {
        {"compact.mkv", RecordFormat::Compact, true, kSoundRate, YUY2, "matroska,webm", "h264",
         "opus"},
        {"archive.mkv", RecordFormat::Archive, true, kSoundRate, YUY2, "matroska,webm", "ffv1",
         "flac"},
        {"i420.mkv", RecordFormat::Compact, true, kSoundRate, I420, "matroska,webm", "h264",
         "opus"},
        {"silent.mkv", RecordFormat::Compact, true, 0, YUY2, "matroska,webm", "h264", "opus"},
        {"radio.opus", RecordFormat::Compact, false, kSoundRate, YUY2, "ogg", nullptr, "opus"},
        {"radio.flac", RecordFormat::Archive, false, kSoundRate, YUY2, "flac", nullptr, "flac"},
    };
    constexpr int kFrames = 50;  // two seconds
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `this->` is needed because the new variable hides the method of the same name.
        const RecordingRequest request =
            this->request(create(c.name), c.format, c.picture, c.soundRate, c.pixels);
        auto recording = start(request);
        feed(*recording, request, kFrames);
        recording->finish(5s);
        const RecordingStatus status = recording->status();
        EXPECT_TRUE(failures().empty());
        EXPECT_EQ(status.bytesWritten, fs::file_size(folder_ / c.name));
        EXPECT_EQ(status.framesWritten, c.picture ? kFrames : 0);
        EXPECT_EQ(status.framesDropped, 0u);

        const Probe file = probe(folder_ / c.name);
        EXPECT_EQ(file.format.at("format_name"), c.container);
        EXPECT_NEAR(std::stod(file.format.at("duration")), 2.0, 0.05);
        ASSERT_EQ(file.streams.size(), c.video ? 2u : 1u);
        if (c.video) {
            const Fields* video = streamOf(file, "video");
            ASSERT_TRUE(video);
            EXPECT_EQ(video->at("codec_name"), c.video);
            EXPECT_EQ(video->at("nb_read_frames"), std::to_string(kFrames));
            // "tt" is ffprobe's name for interlaced video with the top field first; it shows that
            // the request's interlaced flag reached the file.
            EXPECT_EQ(video->at("field_order"), "tt");
        }
        // The length checked below is 96,000 samples, give or take 960, which is one block.
        const Fields* sound = streamOf(file, "audio");
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->at("codec_name"), c.sound);
        // The sound runs as long as what was pushed; the silent track as long as the picture.
        EXPECT_NEAR(decodedSound(folder_ / c.name).size(), 2 * kSoundRate, kSoundRate / 50);
    }
}

TEST_F(GstRecorderTest, SoundKeepsTheTimeItWasCapturedAt) {
    // Lossless, so that a click stays where it was put.
    RecordingRequest request = this->request(create("click.flac"), RecordFormat::Archive, false);
    auto recording = start(request);
    // Blocks from 10 ms before the start, the first 10 ms left out; a click 1.5 s after the
    // start. 1.82 s in all, pushed at once: less than the recording queues (2 s), so however
    // slowly a loaded machine encodes, none is dropped for want of room.
    constexpr int64_t kEarly = 10'000'000;
    // Counted from the first frame pushed, 10 ms before the start: 1.51 s * 48000 = 72,480. The
    // recorder should cut the first 480, which puts the click at 72,000 in the file, the 3 *
    // kSoundRate / 2 expected below.
    constexpr int64_t kClick = (1'500'000'000 + kEarly) * kSoundRate / 1'000'000'000;
    constexpr int64_t kFrames = 91 * kBlock;
    std::vector<int16_t> samples(kBlock * 2);
    for (int64_t frame = 0; frame < kFrames; frame += kBlock) {
        // The buffer is used again for each block, so the click has to be wiped out. It falls in
        // the block that begins at frame 72,000, at offset 480.
        std::fill(samples.begin(), samples.end(), 0);
        if (kClick >= frame && kClick < frame + kBlock)
            samples[2 * (kClick - frame)] = samples[2 * (kClick - frame) + 1] = 30000;
        const int64_t captured = request.startTime - kEarly + frame * 1'000'000'000 / kSoundRate;
        recording->pushSound(SoundBlock{samples.data(), kBlock, kSoundRate, 2, captured});
    }
    recording->finish(5s);
    const std::vector<int16_t> sound = decodedSound(folder_ / "click.flac");
    ASSERT_FALSE(sound.empty());
    const auto peak = std::max_element(sound.begin(), sound.end()) - sound.begin();
    EXPECT_NEAR(peak, 3 * kSoundRate / 2, 2);
    // 87,360 frames pushed less the 480 before the start leaves 86,880. The first block straddles
    // the start, so this also shows that a block is cut inside and not dropped whole.
    EXPECT_NEAR(sound.size(), kFrames - kEarly * kSoundRate / 1'000'000'000, 2);
}

TEST_F(GstRecorderTest, LostAndDoubledFramesKeepTheFrameRate) {
    const RecordingRequest request = this->request(create("gaps.mkv"), RecordFormat::Compact, true);
    auto recording = start(request);
    // Before the start: left out.
    recording->pushFrame(frameAt(request.startTime - kPeriod, 0));
    Tone tone;
    // 50 slots of 40 ms. Sound is pushed before the `continue`, so it runs on through the gap in
    // the picture.
    for (int i = 0; i < 50; ++i) {
        recording->pushSound(tone.next(request.startTime + i * kPeriod));
        recording->pushSound(tone.next(request.startTime + i * kPeriod + kPeriod / 2));
        if (i >= 10 && i < 15) continue;  // five lost on the way
        VideoFrame frame = frameAt(request.startTime + i * kPeriod, i);
        // The source's own count of what it lost; this is where the 5 in framesDropped comes from.
        if (i == 15) frame.droppedBefore = 5;
        recording->pushFrame(frame);
        // A second frame 5 ms into slot 20, which is already filled. It should add neither to the
        // frames written nor to those dropped.
        if (i == 20) recording->pushFrame(frameAt(request.startTime + i * kPeriod + 5'000'000, i));
        std::this_thread::sleep_for(20ms);
    }
    recording->finish(5s);
    // 45 frames pushed in their slots plus 5 repeats that fill slots 10 to 14.
    EXPECT_EQ(recording->status().framesWritten, 50u);
    EXPECT_EQ(recording->status().framesDropped, 5u);
    const Probe file = probe(folder_ / "gaps.mkv");
    ASSERT_TRUE(streamOf(file, "video"));
    EXPECT_EQ(streamOf(file, "video")->at("nb_read_frames"), "50");
    EXPECT_NEAR(std::stod(file.format.at("duration")), 2.0, 0.05);
}

TEST_F(GstRecorderTest, AnEncoderThatCannotKeepUpCostsFramesNotWaits) {
    constexpr int kFullWidth = 704, kFullHeight = 576;
    RecordingRequest request = this->request(create("slow.mkv"), RecordFormat::Archive, true);
    request.width = kFullWidth;
    request.height = kFullHeight;
    auto recording = start(request);
    constexpr int kFrames = 150;
    // Built beforehand, so that the time spent making pictures gives the encoder no chance to
    // catch up. Each is 811,008 bytes, about 122 MB in all.
    std::vector<VideoFrame> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.push_back(frameAt(request.startTime + i * kPeriod, i, PixelFormat::YUY2, kFullWidth,
                                 kFullHeight));
    // Six seconds of frames at once: far more than the encoder takes in that time. A push that
    // waited for the encoder would drop none; one that does not wait drops what has no room.
    for (const VideoFrame& frame : frames) recording->pushFrame(frame);
    // Read before finish, yet compared with the finished file below: framesWritten has to count a
    // frame, or a repeat, when it is queued, and finish has to bring all of those into the file.
    const RecordingStatus status = recording->status();
    EXPECT_GT(status.framesDropped, 0u);
    recording->finish(10s);
    // Each frame dropped on the way left its slot to a repeat of the frame before.
    const Probe file = probe(folder_ / "slow.mkv");
    ASSERT_TRUE(streamOf(file, "video"));
    EXPECT_EQ(streamOf(file, "video")->at("nb_read_frames"), std::to_string(status.framesWritten));
}

TEST_F(GstRecorderTest, FramesOfAnotherSizeOrFormatAreIgnored) {
    const RecordingRequest request =
        this->request(create("other.mkv"), RecordFormat::Compact, true);
    auto recording = start(request);
    // Only the stated width changes, and below only the stated format; the data stays as it was.
    // The recorder has to judge by these fields.
    VideoFrame small = frameAt(request.startTime, 0);
    small.width = kWidth / 2;
    recording->pushFrame(small);
    VideoFrame i420 = frameAt(request.startTime, 0);
    i420.format = PixelFormat::I420;
    recording->pushFrame(i420);
    EXPECT_EQ(recording->status().framesWritten, 0u);
    // The frames were captured exactly at startTime, so a later value must come from when they
    // arrived, not from their stamp. Ignored input still counts as a sign of life, and the same
    // goes for the mono sound below.
    EXPECT_GT(recording->status().lastFrameTime, request.startTime);
    const int16_t mono[kBlock] = {};
    recording->pushSound(SoundBlock{mono, kBlock, kSoundRate, 1, request.startTime});
    EXPECT_GT(recording->status().lastSoundTime, request.startTime);
    recording->finish(5s);
}

TEST_F(GstRecorderTest, AWriteFailureIsReportedOnceWithTheSystemsReasonAndThePartPlays) {
    struct Case {
        const char* what;
        std::function<int()> open;
        // In bytes. One raw frame is 202,752, so lossless video comes to the limit early in the 25
        // frames. /dev/full needs no limit: each write to it fails with ENOSPC.
        rlim_t limit;
        const char* reason;
    } cases[] = {
        {"file size limit", [this] { return create("limit.mkv"); }, 300'000, "File too large"},
        {"full disk", [] { return ::open("/dev/full", O_WRONLY); }, RLIM_INFINITY,
         "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        failures_.clear();
        const RecordingRequest request = this->request(c.open(), RecordFormat::Archive, true);
        {
            // Declared before the recording, so it is destroyed after it and the limit covers the
            // recording's whole life.
            FileSizeLimit limit(c.limit);
            auto recording = start(request);
            feed(*recording, request, 25);
            // The report must have come by the time feed returns, with the system's own wording
            // and nothing added.
            ASSERT_EQ(failures(), std::vector<std::string>{c.reason});
            // Nothing more goes in.
            const uint64_t written = recording->status().framesWritten;
            feed(*recording, request, 5);
            EXPECT_EQ(recording->status().framesWritten, written);
            recording->finish(2s);
        }
        // Checked once more after the recording is destroyed: neither the second feed nor finish
        // nor the destructor may report again.
        EXPECT_EQ(failures().size(), 1u);
    }
    // The file outlives the loop because the folder is removed in TearDown. What was written
    // before the failure must still decode to at least one frame.
    const Probe part = probe(folder_ / "limit.mkv");
    ASSERT_TRUE(streamOf(part, "video"));
    EXPECT_EQ(streamOf(part, "video")->at("codec_name"), "ffv1");
    EXPECT_GT(std::stoi(streamOf(part, "video")->at("nb_read_frames")), 0);
}

TEST_F(GstRecorderTest, FinishReturnsWithinItsLimitWhenTheSinkIsStuck) {
    // The reading end stays open until finish has returned. With no reader left, a write would
    // fail with EPIPE instead of blocking, and the sink would not be stuck.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // nobody reads: the pipe fills and fdsink waits
    const RecordingRequest request = this->request(ends[1], RecordFormat::Archive, true);
    auto recording = start(request);
    feed(*recording, request, 10);
    // Without the limit it would wait for the sink for ever; the bound leaves a loaded machine
    // room.
    const auto started = std::chrono::steady_clock::now();
    recording->finish(300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ::close(ends[0]);
}

TEST_F(GstRecorderTest, AMissingEncoderIsNamedAndTheFileClosed) {
    GstRegistry* registry = gst_registry_get();
    // The lookup gives us a reference of our own, which keeps the feature alive while it is out of
    // the registry.
    GstPluginFeature* x264 = gst_registry_lookup_feature(registry, "x264enc");
    ASSERT_TRUE(x264);
    gst_registry_remove_feature(registry, x264);
    const int fd = create("missing.mkv");
    // Stays empty if start doesn't throw, and then the search for the encoder's name fails the
    // test.
    std::string message;
    try {
        start(request(fd, RecordFormat::Compact, true));
    } catch (const EInOutError& error) {
        message = error.what();
    }
    // The registry belongs to the whole process. The encoder goes back before the checks, so that
    // the tests that follow find it whatever the outcome here.
    gst_registry_add_feature(registry, x264);
    EXPECT_NE(message.find("x264enc"), std::string::npos) << message;
    // F_GETFD gives -1 for a descriptor that is not open. This holds as long as nothing has since
    // opened another file under the same number.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
}  // namespace efir
