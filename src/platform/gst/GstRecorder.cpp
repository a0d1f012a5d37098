/*
 * Records captured frames and sound blocks to an open file through a GStreamer pipeline built from
 * a text description. Capture threads call pushFrame() and pushSound(), which give each piece its
 * place in time, copy it and queue it on an appsrc; GStreamer's threads encode, mux and write.
 * Picture and sound have a mutex each, and the state shared with the bus handler is atomic or
 * under endMutex_. finish() ends both sources, waits for the end of stream or a failure until its
 * deadline, then stops the pipeline and closes the file.
 */
#include "platform/gst/GstRecorder.h"

#include <fcntl.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/gst/FrameSlots.h"
#include "platform/gst/MatroskaFieldOrder.h"
#include "platform/gst/SoundClock.h"

namespace efir {

namespace {

// One core keeps up with 704x576 at 25 frames a second twice over, noise included.
constexpr const char* kSpeedPreset = "veryfast";
// What the encoders may have done and the muxer not yet taken: enough to cover one encoder's
// delay while the muxer waits for the other.
constexpr const char* kEncodedQueue =
    "queue max-size-buffers=0 max-size-bytes=67108864 max-size-time=2000000000";
// Frame copies alive at once (queued, being converted, or kept to repeat): about a second.
constexpr int kQueuedFrames = 32;
// Turned into bytes by start(): for 48000 Hz stereo S16 it is 2 * 48000 * 2 * 2 = 384000 bytes.
constexpr GstClockTime kQueuedSound = 2 * GST_SECOND;
// The silent track of a picture without sound.
constexpr int kSilenceRate = 48000;
constexpr int kSilenceChannels = 1;
// Silence for frames the sound device lost goes through the resampler in pieces this long.
constexpr int64_t kSilencePiece = 48000;
// How long a recording destroyed without finish() waits for its end of stream.
constexpr std::chrono::seconds kDestructionLimit{1};

// Serves only the arrival times told by status(); timestamps in the file come from the capture
// times.
int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// EInOutError takes its message only from its own table; the pipeline's reason is told through
// what().
class RecordingError : public EInOutError {
  public:
    RecordingError(int code, std::string message)
        : EInOutError(code), message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// Decides both the encoders and, for the sound alone, whether a container is needed.
bool archive(const RecordingRequest& request) {
    return request.format == RecordFormat::Archive;
}

// The launch text. The names "sound", "video" and "mux" are looked up again by start(), so they
// must stay the same in both places.
std::string pipelineDescription(const RecordingRequest& request) {
    // sync=false writes data as soon as it arrives instead of holding it until its timestamp is
    // due on the clock.
    const std::string sink = " ! fdsink sync=false fd=" + std::to_string(request.fd);
    // Opus takes only a few sample rates, so its branch needs audioresample; FLAC stores the
    // card's rate as it is.
    const std::string sound = archive(request)
                                  ? "appsrc name=sound ! audioconvert ! flacenc"
                                  : "appsrc name=sound ! audioconvert ! audioresample ! opusenc";
    // A FLAC stream is a file of its own, while Opus packets need Ogg around them.
    if (!request.picture) return sound + (archive(request) ? "" : " ! oggmux") + sink;
    std::string video = "appsrc name=video ! videoconvert ! ";
    if (archive(request)) {
        // Y42B is planar 4:2:2, so a YUY2 picture keeps its full colour resolution.
        video += "video/x-raw,format=Y42B ! avenc_ffv1";
    } else {
        video += "video/x-raw,format=I420 ! x264enc speed-preset=";
        video += kSpeedPreset;
        if (request.interlaced) video += " interlaced=true";
    }
    // Both encoded branches pass through a queue of their own, so the muxer can wait for one while
    // the other goes on working.
    return video + " ! " + kEncodedQueue + " ! mux. " + sound + " ! " + kEncodedQueue +
           " ! mux. matroskamux name=mux" + sink;
}

// The caller owns the caps returned. They must describe what pushFrame() lets through, which
// compares each frame with the same request.
GstCaps* videoCaps(const RecordingRequest& request) {
    GstCaps* caps = gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING,
        request.pixelFormat == PixelFormat::I420 ? "I420" : "YUY2", "width", G_TYPE_INT,
        request.width, "height", G_TYPE_INT, request.height, "framerate", GST_TYPE_FRACTION,
        request.frameRateNumerator, request.frameRateDenominator, nullptr);
    // Both fields lie line by line in one buffer, and the upper one is declared the earlier.
    if (request.interlaced)
        gst_caps_set_simple(caps, "interlace-mode", G_TYPE_STRING, "interleaved", "field-order",
                            G_TYPE_STRING, "top-field-first", nullptr);
    return caps;
}

// S16 little endian with the default channel layout for that count; the caller unrefs the caps.
GstCaps* soundCaps(int rate, int channels) {
    GstAudioInfo info;
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, rate, channels, nullptr);
    return gst_audio_info_to_caps(&info);
}

// The reason in the system's words: fdsink names the errno text last in its debug string
// ("...: Error while writing to file descriptor 7: File too large"), and reports a full disk
// by its code alone.
std::string reasonFor(const GError& error, const char* debug) {
    if (error.domain == GST_RESOURCE_ERROR) {
        if (error.code == GST_RESOURCE_ERROR_NO_SPACE_LEFT) return std::strerror(ENOSPC);
        const std::string text = debug ? debug : "";
        // The last ": " is taken, as the text before it has colons too: the example above gives
        // "File too large".
        const size_t colon = text.rfind(": ");
        if (colon != std::string::npos) return text.substr(colon + 2);
    }
    return error.message ? error.message : "unknown error";
}

// The file's head as it goes to the file, with the field order matroskamux leaves out. The
// muxer writes it first, in two pieces (the EBML header, then the segment's head with the
// tracks), and never again.
GstPadProbeReturn markFieldOrder(GstPad*, GstPadProbeInfo* info, gpointer piecesLeft) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    // The probe removes itself whenever its work is done or impossible, so the stream after the
    // head passes without being copied.
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_REMOVE;
    std::vector<uint8_t> head(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    if (markTopFieldFirst(head)) {
        // The buffer may be shared, and making it writable can return another one, which therefore
        // has to be put back into the probe info. The marked head has the same length as before,
        // so it fits in place.
        buffer = gst_buffer_make_writable(buffer);
        gst_buffer_fill(buffer, 0, head.data(), head.size());
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_REMOVE;
    }
    // start() sets the count to 2: the EBML header leaves 1 and the probe stays, the segment's
    // head leaves 0 and it goes.
    return --*static_cast<int*>(piecesLeft) > 0 ? GST_PAD_PROBE_OK : GST_PAD_PROBE_REMOVE;
}

// A frame's bytes as the encoder reads them: a copy counted in `queued` until GStreamer lets
// go of it.
struct FrameCopy {
    std::vector<uint8_t> bytes;
    // Refers to the recording's own counter, so every copy has to be released before the
    // recording's members go.
    std::atomic<int>& queued;
};

// One recording, from a started pipeline to a closed file. The pushing methods test stopped()
// under their mutex, and finish() sets finishing_ before it takes the same mutexes to end the
// sources; thus no buffer can follow an end of stream.
class GstRecording : public Recording {
  public:
    GstRecording(const RecordingRequest& request, std::function<void(const std::string&)> failed);
    ~GstRecording() override;
    GstRecording(const GstRecording&) = delete;
    GstRecording& operator=(const GstRecording&) = delete;

    void pushFrame(const VideoFrame& frame) override;
    void pushSound(const SoundBlock& block) override;
    RecordingStatus status() const override;
    void finish(std::chrono::milliseconds limit) override;

  private:
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    void handle(GstMessage* message);
    void start();
    bool stopped() const { return finishing_ || failed_; }

    GstBuffer* copyOf(const VideoFrame& frame);
    // Takes over the caller's reference to the buffer, as pushToSound() does.
    void pushSlot(GstBuffer* buffer, int64_t slot);
    void pushSilence(int64_t slot);
    void pushToSound(GstBuffer* buffer);
    void resample(const int16_t* samples, int64_t frames);
    void endVideo();
    void endSound();
    void waitForEnd(std::chrono::steady_clock::time_point deadline);

    const RecordingRequest request_;
    const std::function<void(const std::string&)> onFailure_;
    GstElement* pipeline_ = nullptr;
    GstElement* videoSource_ = nullptr;  // nullptr for the sound alone
    GstElement* soundSource_ = nullptr;
    // Owned from construction on, also when the constructor throws.
    int fd_;  // -1 once closed

    std::atomic<bool> finishing_{false};
    std::atomic<bool> failed_{false};
    // Makes a second finish() do nothing, such as the destructor's after an explicit one;
    // finishing_ is the flag the capture threads read.
    bool finished_ = false;

    std::mutex endMutex_;
    std::condition_variable ended_;
    bool endOfStream_ = false;

    // The picture; under videoMutex_.
    std::mutex videoMutex_;
    FrameSlots slots_;
    // Holds a reference of its own, given back in finish().
    GstBuffer* previous_ = nullptr;  // the last frame queued, to repeat into skipped slots
    // Atomic because it falls on whichever thread drops the last reference to a frame's memory,
    // without videoMutex_.
    std::atomic<int> queuedFrames_{0};

    // The sound; under soundMutex_.
    std::mutex soundMutex_;
    SoundClock soundClock_;
    GstAudioResampler* resampler_ = nullptr;
    int inRate_ = 0, outRate_ = 0;  // the resampler's
    GstClockTime soundOrigin_ = 0;  // when output frame 0 was captured, after the start
    // Counts sound dropped for lack of room too, so the timestamps after a gap stay right.
    uint64_t soundFrames_ = 0;      // output frames made
    size_t soundQueueBytes_ = 0;    // bound of the sound source's queue

    std::atomic<uint64_t> framesWritten_{0};
    std::atomic<uint64_t> framesDropped_{0};
    std::atomic<int64_t> lastFrameTime_{0};
    std::atomic<int64_t> lastSoundTime_{0};
    uint64_t bytesWritten_ = 0;  // once the file is closed
};

GstRecording::GstRecording(const RecordingRequest& request,
                           std::function<void(const std::string&)> failed)
    : request_(request),
      onFailure_(std::move(failed)),
      fd_(request.fd),
      slots_(request.startTime, request.frameRateNumerator, request.frameRateDenominator),
      soundClock_(request.startTime, request.soundRate) {
    // A constructor that throws gets no destructor call, so the pipeline and the descriptor are
    // released here. The pipeline stops first because fdsink writes to that descriptor.
    try {
        start();
    } catch (...) {
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
        ::close(fd_);
        throw;
    }
}

void GstRecording::start() {
    GError* error = nullptr;
    const std::string description = pipelineDescription(request_);
    // With the fatal flag a missing element gives an error instead of a partly built pipeline.
    pipeline_ =
        gst_parse_launch_full(description.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (error) {
        std::string message = std::string("Cannot record: ") + error->message;
        g_error_free(error);
        throw RecordingError(ENOENT, message);
    }
    // A writer stuck on a pipe or a socket must give way when the pipeline stops.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);

    // Naming the clock keeps the pipeline from choosing one offered by an element.
    GstClock* clock = gst_system_clock_obtain();
    g_object_set(clock, "clock-type", GST_CLOCK_TYPE_MONOTONIC, nullptr);
    gst_pipeline_use_clock(GST_PIPELINE(pipeline_), clock);
    gst_object_unref(clock);

    // A rate of 0 means no card sound; the sound source then gets the caps of the silent track,
    // which pushSilence() fills.
    const bool cardSound = request_.soundRate > 0;
    const int soundRate = cardSound ? request_.soundRate : kSilenceRate;
    const int soundChannels = cardSound ? request_.soundChannels : kSilenceChannels;
    soundSource_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sound");
    GstCaps* caps = soundCaps(soundRate, soundChannels);
    soundQueueBytes_ =
        gst_util_uint64_scale(kQueuedSound, soundRate * soundChannels * 2, GST_SECOND);
    // Buffers carry times, and a live source does not hold up the start of the pipeline until data
    // comes. The byte limit is the same value that pushToSound() checks before each push.
    g_object_set(soundSource_, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE,
                 "max-bytes", static_cast<guint64>(soundQueueBytes_), nullptr);
    gst_caps_unref(caps);
    gst_object_unref(soundSource_);  // the pipeline holds it
    if (request_.picture) {
        videoSource_ = gst_bin_get_by_name(GST_BIN(pipeline_), "video");
        caps = videoCaps(request_);
        // No byte limit is set here, as pushFrame() bounds the picture by the number of frame
        // copies.
        g_object_set(videoSource_, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE,
                     nullptr);
        gst_caps_unref(caps);
        gst_object_unref(videoSource_);
        if (request_.interlaced) {
            GstElement* mux = gst_bin_get_by_name(GST_BIN(pipeline_), "mux");
            GstPad* pad = gst_element_get_static_pad(mux, "src");
            // The counter belongs to the probe; the last argument deletes it when the probe is
            // removed or its pad goes.
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, markFieldOrder, new int(2),
                              [](gpointer piecesLeft) { delete static_cast<int*>(piecesLeft); });
            gst_object_unref(pad);
            gst_object_unref(mux);
        }
    }

    GstBus* bus = gst_element_get_bus(pipeline_);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::string message = "Cannot record";
        // The state change itself tells only that it failed; the reason, if an element gave one,
        // waits on the bus.
        if (GstMessage* failure = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* e = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(failure, &e, &debug);
            message += ": " + reasonFor(*e, debug);
            g_error_free(e);
            g_free(debug);
            gst_message_unref(failure);
        }
        gst_object_unref(bus);
        throw RecordingError(EIO, message);
    }
    // From now on every message is handled as it is posted; those posted while starting first.
    gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
    // A failure met while starting is told through the callback here, so the callback can run
    // before the constructor returns.
    while (GstMessage* message = gst_bus_pop(bus)) {
        handle(message);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

// The bus handler holds a bare pointer to this object and is taken off before the pipeline is
// released. The resampler goes last, since finish() may still push silence through it.
GstRecording::~GstRecording() {
    finish(kDestructionLimit);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
    if (resampler_) gst_audio_resampler_free(resampler_);
}

// Runs on the thread that posted the message. Dropping it leaves its reference to the handler,
// hence the unref.
GstBusSyncReply GstRecording::onBusMessage(GstBus*, GstMessage* message, gpointer self) {
    static_cast<GstRecording*>(self)->handle(message);
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void GstRecording::handle(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            const std::string reason = reasonFor(*error, debug);
            g_error_free(error);
            g_free(debug);
            // One failure brings more errors from the elements before it.
            if (!failed_.exchange(true)) onFailure_(reason);
            {
                std::lock_guard lock(endMutex_);  // a waiter between its check and its wait
            }
            ended_.notify_all();
            break;
        }
        // The pipeline posts this once its sink has received the end of stream, after the data
        // queued before it.
        case GST_MESSAGE_EOS: {
            std::lock_guard lock(endMutex_);
            endOfStream_ = true;
            ended_.notify_all();
            break;
        }
        default:
            break;
    }
}

// Places a frame in the file's fixed frame rate: it goes into the slot of its capture time, and
// the slots skipped since the last one repeat the frame before.
void GstRecording::pushFrame(const VideoFrame& frame) {
    // Set before any test, so status() shows that frames arrive even when they are not recorded.
    lastFrameTime_ = now();
    if (!videoSource_ || frame.format != request_.pixelFormat || frame.width != request_.width ||
        frame.height != request_.height)
        return;
    std::lock_guard lock(videoMutex_);
    if (stopped()) return;
    const auto placement = slots_.place(frame.captureTime);
    if (!placement) return;
    framesDropped_ += frame.droppedBefore;
    // Counts copies alive, not buffers queued: repeats share the memory of their original and cost
    // nothing here. With 32 alive the new frame is dropped rather than waited for.
    if (queuedFrames_ >= kQueuedFrames) {
        ++framesDropped_;
        return;
    }
    GstBuffer* copy = copyOf(frame);
    if (!copy) return;
    // Reached only when a copy exists; a frame dropped above must not claim a slot.
    slots_.fill(*placement);
    // With slot 7 and 2 repeats, slots 5 and 6 get the previous frame and 7 the new one. Each
    // repeat is a new buffer because it needs its own timestamp. previous_ must be set whenever
    // there are repeats.
    for (int64_t slot = placement->slot - placement->repeats; slot < placement->slot; ++slot)
        pushSlot(gst_buffer_copy(previous_), slot);
    if (previous_) gst_buffer_unref(previous_);
    // An extra reference, because pushSlot() gives the first one away.
    previous_ = gst_buffer_ref(copy);
    pushSlot(copy, placement->slot);
}

// Returns nullptr if the frame holds fewer bytes than its layout needs.
GstBuffer* GstRecording::copyOf(const VideoFrame& frame) {
    const int stride = frame.stride;
    const int height = frame.height;
    GstVideoFormat format = GST_VIDEO_FORMAT_YUY2;
    gsize offsets[GST_VIDEO_MAX_PLANES] = {0};
    gint strides[GST_VIDEO_MAX_PLANES] = {stride};
    int planes = 1;
    size_t size = static_cast<size_t>(stride) * height;
    if (frame.format == PixelFormat::I420) {
        // U right after the Y plane, V after U, both with half its stride.
        format = GST_VIDEO_FORMAT_I420;
        // For a stride of 704 and 576 lines: Y takes 405504 bytes, U and V 352 * 288 = 101376
        // each, so V starts at 506880 and the size is 608256. Odd strides and heights round up.
        planes = 3;
        const size_t chroma = static_cast<size_t>((stride + 1) / 2) * ((height + 1) / 2);
        strides[1] = strides[2] = (stride + 1) / 2;
        offsets[1] = size;
        offsets[2] = size + chroma;
        size += 2 * chroma;
    }
    FrameCopy* copy = nullptr;
    {
        // The bytes are read only while the frame is held; the lock ends before the buffer is
        // made.
        auto lock = frame.hold();
        if (frame.byteCount() < size) return nullptr;
        copy =
            new FrameCopy{std::vector<uint8_t>(frame.bytes(), frame.bytes() + size), queuedFrames_};
    }
    ++queuedFrames_;
    // The buffer wraps the vector's memory without another copy. The callback runs when the last
    // reference to that memory goes, lowers the count and frees the copy.
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, copy->bytes.data(),
                                                    size, 0, size, copy, [](gpointer data) {
                                                        auto* copy = static_cast<FrameCopy*>(data);
                                                        --copy->queued;
                                                        delete copy;
                                                    });
    // Tells the converter the real stride and plane offsets, which may differ from those it would
    // derive from the width.
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, format, frame.width, height,
                                   planes, offsets, strides);
    return buffer;
}

void GstRecording::pushSlot(GstBuffer* buffer, int64_t slot) {
    GST_BUFFER_PTS(buffer) = slots_.time(slot);
    // The difference of two slot times, not a fixed length, so that each buffer ends exactly where
    // the next begins.
    GST_BUFFER_DURATION(buffer) = slots_.time(slot + 1) - slots_.time(slot);
    gst_app_src_push_buffer(GST_APP_SRC(videoSource_), buffer);
    // Counts slots queued, repeats included.
    ++framesWritten_;
    if (request_.soundRate == 0) pushSilence(slot);
}

// The silent track: exactly the slot's share of its frames, so that it runs with the picture.
void GstRecording::pushSilence(int64_t slot) {
    // Frames from the start up to the slot, rounded down. A slot from 33366666 to 66733333 ns runs
    // from frame 1601 to 3203 and gets 1602; a slot of 40 ms at 25 frames a second gets 1920.
    const auto frameAt = [this](int64_t slot) {
        return gst_util_uint64_scale(slots_.time(slot), kSilenceRate, GST_SECOND);
    };
    const uint64_t first = frameAt(slot);
    const uint64_t frames = frameAt(slot + 1) - first;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frames * kSilenceChannels * 2, nullptr);
    gst_buffer_memset(buffer, 0, 0, frames * kSilenceChannels * 2);
    // Taken from the frame count rather than the slot's time, so the pieces of silence join
    // without gaps.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(first, GST_SECOND, kSilenceRate);
    GST_BUFFER_DURATION(buffer) =
        gst_util_uint64_scale(first + frames, GST_SECOND, kSilenceRate) - GST_BUFFER_PTS(buffer);
    pushToSound(buffer);
}

// Only one thread at a time pushes sound, as the callers hold a mutex, so between the test and the
// push the queue can only shrink.
void GstRecording::pushToSound(GstBuffer* buffer) {
    // A queue without room drops the sound; what comes after keeps its time.
    if (gst_app_src_get_current_level_bytes(GST_APP_SRC(soundSource_)) +
            gst_buffer_get_size(buffer) >
        soundQueueBytes_) {
        gst_buffer_unref(buffer);
        return;
    }
    gst_app_src_push_buffer(GST_APP_SRC(soundSource_), buffer);
}

void GstRecording::pushSound(const SoundBlock& block) {
    lastSoundTime_ = now();
    if (request_.soundRate == 0 || block.channels != request_.soundChannels || block.frames <= 0 ||
        block.rate <= 0)
        return;
    std::lock_guard lock(soundMutex_);
    if (stopped()) return;
    // The step says how much silence goes in before the block, how many of its first frames to
    // leave out, and the resampling ratio that keeps the sound on the clock.
    const SoundClock::Step step = soundClock_.next(block.captureTime, block.frames, block.rate);
    if (step.skip == block.frames) return;
    if (!resampler_) {
        // All later sound times count from here, so it is set once, with the resampler.
        soundOrigin_ = *soundClock_.origin();
        GstStructure* options = gst_structure_new_empty("resampler");
        gst_audio_resampler_options_set_quality(GST_AUDIO_RESAMPLER_METHOD_KAISER,
                                                GST_AUDIO_RESAMPLER_QUALITY_DEFAULT, step.inRate,
                                                step.outRate, options);
        // The ratio changes block by block: the resampler's phase must carry over exactly.
        gst_structure_set(options, GST_AUDIO_RESAMPLER_OPT_MAX_PHASE_ERROR, G_TYPE_DOUBLE, 0.0,
                          nullptr);
        resampler_ = gst_audio_resampler_new(
            GST_AUDIO_RESAMPLER_METHOD_KAISER, GST_AUDIO_RESAMPLER_FLAG_VARIABLE_RATE,
            GST_AUDIO_FORMAT_S16, request_.soundChannels, step.inRate, step.outRate, options);
        gst_structure_free(options);
    } else if (step.inRate != inRate_ || step.outRate != outRate_) {
        gst_audio_resampler_update(resampler_, step.inRate, step.outRate, nullptr);
    }
    inRate_ = step.inRate;
    outRate_ = step.outRate;
    // A gap of 120000 frames goes as 48000, 48000 and 24000. In one piece it could exceed the
    // queue's bound and be dropped whole.
    for (int64_t left = step.silence; left > 0; left -= kSilencePiece)
        resample(nullptr, std::min(left, kSilencePiece));
    // The samples are interleaved, so skipping a frame moves on by one sample for each channel.
    resample(block.samples + static_cast<ptrdiff_t>(step.skip) * block.channels,
             block.frames - step.skip);
}

// samples: nullptr for silence.
void GstRecording::resample(const int16_t* samples, int64_t frames) {
    // Can be 0 while the filter is still filling; the resampler is called all the same, as it must
    // take in the samples.
    const size_t out = gst_audio_resampler_get_out_frames(resampler_, frames);
    const size_t bytesPerFrame = static_cast<size_t>(request_.soundChannels) * 2;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, out * bytesPerFrame, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    gpointer in[1] = {const_cast<int16_t*>(samples)};
    gpointer output[1] = {map.data};
    gst_audio_resampler_resample(resampler_, samples ? in : nullptr, frames, output, out);
    gst_buffer_unmap(buffer, &map);
    if (out == 0) {
        gst_buffer_unref(buffer);
        return;
    }
    // Computed from the total of frames made and not by adding durations, so rounding does not
    // build up. At 48000 Hz, 480 frames end 10 ms after the origin.
    const GstClockTime pts =
        soundOrigin_ + gst_util_uint64_scale(soundFrames_, GST_SECOND, request_.soundRate);
    soundFrames_ += out;
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) =
        soundOrigin_ + gst_util_uint64_scale(soundFrames_, GST_SECOND, request_.soundRate) - pts;
    pushToSound(buffer);
}

RecordingStatus GstRecording::status() const {
    RecordingStatus status;
    status.bytesWritten = bytesWritten_;
    struct stat file;
    // While the file is open its present size is read; afterwards the size kept by finish()
    // stands.
    if (fd_ >= 0 && ::fstat(fd_, &file) == 0) status.bytesWritten = file.st_size;
    status.framesWritten = framesWritten_;
    status.framesDropped = framesDropped_;
    status.lastFrameTime = lastFrameTime_;
    status.lastSoundTime = lastSoundTime_;
    return status;
}

void GstRecording::endVideo() {
    // Waits for a frame being pushed to get into the queue; later ones find finishing_ set.
    std::lock_guard lock(videoMutex_);
    if (videoSource_) gst_app_src_end_of_stream(GST_APP_SRC(videoSource_));
}

void GstRecording::endSound() {
    std::lock_guard lock(soundMutex_);
    // The resampler keeps the last half of its filter back until more comes: silence pushes it
    // out.
    if (resampler_)
        resample(nullptr, static_cast<int64_t>(gst_audio_resampler_get_max_latency(resampler_)));
    gst_app_src_end_of_stream(GST_APP_SRC(soundSource_));
}

void GstRecording::waitForEnd(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(endMutex_);
    // The condition is tested before waiting too, so an end that came earlier is not missed.
    ended_.wait_until(lock, deadline, [this] { return endOfStream_ || failed_; });
}

void GstRecording::finish(std::chrono::milliseconds limit) {
    if (finished_) return;
    finished_ = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Must come before the sources are ended, or a capture thread could push after the end of
    // stream.
    finishing_ = true;
    // After a failure the end of stream may never reach the sink, so there is nothing to wait for.
    if (!failed_) {
        endVideo();
        endSound();
        waitForEnd(deadline);
    }
    // Stops the streaming threads, so nothing writes to the descriptor when it is measured and
    // closed below. If the deadline passed, what the encoders still held is lost.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    {
        std::lock_guard lock(videoMutex_);
        if (previous_) gst_buffer_unref(previous_);
        previous_ = nullptr;
    }
    struct stat file;
    if (::fstat(fd_, &file) == 0) bytesWritten_ = file.st_size;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace

GstRecorder::GstRecorder() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { gst_init(nullptr, nullptr); });
}

// Returns once the pipeline has accepted the playing state; the descriptor in the request belongs
// to the recording from here on.
std::unique_ptr<Recording> GstRecorder::start(const RecordingRequest& request,
                                              std::function<void(const std::string&)> failed) {
    return std::make_unique<GstRecording>(request, std::move(failed));
}

}  // namespace efir
