#include "platform/gst/FilePipeline.h"

#include <gst/app/gstappsink.h>

#include <chrono>

#include "platform/gst/ErrorCodes.h"
#include "platform/gst/FileUri.h"
#include "platform/gst/SampleFrame.h"

namespace efir {

namespace {

// playbin's GstPlayFlags: video and audio only. No subtitles, no software deinterlacing or
// colour balance: the picture controls act in the video window.
constexpr guint kPlayVideo = 0x1;
constexpr guint kPlayAudio = 0x2;

constexpr int64_t kNanosPerUnit = 100;

void present(GstSample* sample, VideoSink& renderer) {
    if (!sample) return;
    if (auto frame = frameFromSample(sample)) renderer.present(std::move(frame));
    gst_sample_unref(sample);
}

GstFlowReturn onNewSample(GstAppSink* sink, gpointer renderer) {
    present(gst_app_sink_pull_sample(sink), *static_cast<VideoSink*>(renderer));
    return GST_FLOW_OK;
}

// The picture a paused pipeline stands on: the first one after opening or a seek.
GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer renderer) {
    present(gst_app_sink_pull_preroll(sink), *static_cast<VideoSink*>(renderer));
    return GST_FLOW_OK;
}

std::chrono::steady_clock::rep now() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

GstElement* makeElement(const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw EDirectShowException(std::string("No GStreamer element \"") + factory + "\".",
                                   kUnsupportedStream);
    return element;
}

// Frames at their times, handed on as they come; the sink keeps no queue of its own.
GstElement* makeVideoSink(VideoSink& renderer) {
    GstElement* sink = makeElement("appsink");
    GstCaps* caps = gst_caps_from_string("video/x-raw, format=(string){ I420, YUY2 }");
    g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 1u, "drop", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    callbacks.new_preroll = onNewPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &renderer, nullptr);
    return sink;
}

}  // namespace

void FilePipeline::ElementRelease::operator()(GstElement* element) const {
    // NULL joins the streaming threads; no callback runs after it.
    gst_element_set_state(element, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(element);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(element);
}

FilePipeline::FilePipeline(const std::string& path, VideoSink& renderer,
                           std::function<void()> onFailure)
    : onFailure_(std::move(onFailure)) {
    const std::string uri = fileUri(path);
    playbin_.reset(makeElement("playbin"));
    // The sinks are floating until playbin takes them.
    GstElement* videoSink = makeVideoSink(renderer);
    // The default output. Without a sound server it settles on a clock-synchronised fake sink
    // by itself, so the pictures keep their times.
    GstElement* audioSink = makeElement("autoaudiosink");
    g_object_set(playbin_.get(), "uri", uri.c_str(), "video-sink", videoSink, "audio-sink",
                 audioSink, "flags", kPlayVideo | kPlayAudio, nullptr);
    GstBus* bus = gst_element_get_bus(playbin_.get());
    gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
    gst_object_unref(bus);
    g_signal_connect(playbin_.get(), "source-setup", G_CALLBACK(onSourceSetup), this);

    setState(GST_STATE_PAUSED);
    waitForPreroll();
    getDuration();
}

FilePipeline::~FilePipeline() = default;

GstBusSyncReply FilePipeline::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto& self = *static_cast<FilePipeline*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            bool first = false;
            {
                std::lock_guard lock(self.mutex_);
                // One failure often brings more errors from the elements after it.
                first = !self.failed_;
                if (first) {
                    self.failed_ = true;
                    self.failure_ = graphError(*error);
                }
            }
            g_error_free(error);
            self.changed_.notify_all();
            if (first) self.onFailure_();
            break;
        }
        case GST_MESSAGE_ASYNC_DONE:
            // Only the pipeline's own: it posts it once every sink has prerolled.
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(self.playbin_.get())) break;
            {
                std::lock_guard lock(self.mutex_);
                self.prerolled_ = true;
            }
            self.changed_.notify_all();
            break;
        default:
            break;
    }
    // Nothing reads the bus: every message ends here. A dropped message is the handler's to
    // release, and each one holds its source element (and so the pipeline) alive.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Every read of the file is stamped, for the whole life of the pipeline (a clock read each).
void FilePipeline::onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    GstPad* pad = gst_element_get_static_pad(source, "src");
    if (!pad) return;
    gst_pad_add_probe(
        pad,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo*, gpointer self) {
            static_cast<FilePipeline*>(self)->lastRead_ = now();
            return GST_PAD_PROBE_OK;
        },
        data, nullptr);
    gst_object_unref(pad);
}

std::optional<EDirectShowException> FilePipeline::takeFailure() {
    std::optional<EDirectShowException> failure;
    {
        std::lock_guard lock(mutex_);
        failure = std::exchange(failure_, std::nullopt);
    }
    // What is left of the run goes: its threads, and the sound server connection with them.
    if (failure) gst_element_set_state(playbin_.get(), GST_STATE_NULL);
    return failure;
}

bool FilePipeline::failed() {
    std::lock_guard lock(mutex_);
    return failed_;
}

void FilePipeline::setState(GstState state) {
    {
        std::lock_guard lock(mutex_);
        prerolled_ = false;
    }
    if (gst_element_set_state(playbin_.get(), state) == GST_STATE_CHANGE_FAILURE) {
        if (auto failure = takeFailure()) throw *failure;
        throw EDirectShowException("The pipeline could not change its state.", kFail);
    }
}

// From the start, so that every element is made anew (the audio sink finds the sound server
// as it is now), then back to where the run ended.
void FilePipeline::restart() {
    gst_element_set_state(playbin_.get(), GST_STATE_NULL);
    {
        std::lock_guard lock(mutex_);
        failed_ = false;
    }
    try {
        setState(GST_STATE_PAUSED);
        waitForPreroll();
    } catch (const EDirectShowException&) {
        gst_element_set_state(playbin_.get(), GST_STATE_NULL);
        std::lock_guard lock(mutex_);
        failed_ = true;
        throw;
    }
    if (position_ > 0 || stop_)
        setPositions(position_, AM_SEEKING_AbsolutePositioning, stop_.value_or(0),
                     stop_ ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning);
}

// GStreamer's decodebin can drop the error of a demuxer that gives up on a file while it is
// being plugged in (a file cut inside its headers does it now and then): the pipeline then
// waits for a first picture that never comes, and no error is posted. A start that has stopped
// reading the file is taken for such a failure.
void FilePipeline::waitForPreroll() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + kPrerollTimeout;
    lastRead_ = now();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (changed_.wait_for(lock, std::chrono::milliseconds(100),
                              [this] { return prerolled_ || failure_; }))
            break;
        if (Clock::now() > deadline)
            throw EDirectShowException("The file did not start in time.", kTimeout);
        if (Clock::now() - Clock::time_point(Clock::duration(lastRead_)) > kStallTimeout)
            throw EDirectShowException("The file stopped being read before it could be played.",
                                       kInvalidFileFormat);
    }
    lock.unlock();
    if (auto failure = takeFailure()) throw *failure;
}

void FilePipeline::play() {
    // An error not reported yet is this call's to report; the pipeline starts at the next one.
    if (auto failure = takeFailure()) throw *failure;
    if (failed()) restart();
    setState(GST_STATE_PLAYING);
}

void FilePipeline::pause() {
    if (auto failure = takeFailure()) throw *failure;
    if (failed()) restart();
    setState(GST_STATE_PAUSED);
}

int64_t FilePipeline::getDuration() {
    gint64 nanos = 0;
    if (gst_element_query_duration(playbin_.get(), GST_FORMAT_TIME, &nanos) && nanos >= 0)
        duration_ = nanos / kNanosPerUnit;
    return duration_;
}

int64_t FilePipeline::getStopPosition() {
    return stop_ ? *stop_ : getDuration();
}

void FilePipeline::getPositions(int64_t& current, int64_t& stop) {
    stop = getStopPosition();
    gint64 nanos = 0;
    if (gst_element_query_position(playbin_.get(), GST_FORMAT_TIME, &nanos) && nanos >= 0)
        position_ = nanos / kNanosPerUnit;
    current = position_;
}

void FilePipeline::setPositions(int64_t current, uint32_t currentFlags, int64_t stop,
                                uint32_t stopFlags) {
    const bool setCurrent = currentFlags == AM_SEEKING_AbsolutePositioning;
    const bool setStop = stopFlags == AM_SEEKING_AbsolutePositioning;
    if (!setCurrent && !setStop) return;
    // GStreamer's times are unsigned: a time before the start means the start.
    current = std::max<int64_t>(current, 0);
    stop = std::max<int64_t>(stop, 0);
    if (failed()) {
        // Nothing streams: the restart goes there.
        if (setCurrent) position_ = current;
        if (setStop) stop_ = stop;
        return;
    }
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek(playbin_.get(), 1.0, GST_FORMAT_TIME, flags,
                          setCurrent ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                          current * kNanosPerUnit, setStop ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                          stop * kNanosPerUnit))
        return;
    if (setStop) stop_ = stop;
    gst_element_get_state(playbin_.get(), nullptr, nullptr,
                          std::chrono::nanoseconds(kPrerollTimeout).count());
}

}  // namespace efir
