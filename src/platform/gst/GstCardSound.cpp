#include "platform/gst/GstCardSound.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <utility>

namespace efir {

namespace {

// Microseconds: a 40 ms buffer filled and drained in 20 ms periods.
constexpr const char* kLatency = "buffer-time=40000 latency-time=20000";
// A source without stamps of its own stamps each buffer with the clock as it arrives, less its
// length. The default (skew) counts samples from one stamp at the start instead, which hides
// the sound device's drift from the recording until it jumps by a whole buffer.
constexpr const char* kStamps = "slave-method=re-timestamp";

// A value for a pipeline description, in double quotes.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

}  // namespace

std::optional<std::string> serverSource(const std::string& audio) {
    if (audio == "line-in") return std::string();
    if (audio.starts_with("pulse:")) return audio.substr(6);
    return std::nullopt;
}

std::string alsaSource(const std::string& device) {
    return "alsasrc device=" + quoted(device) + " " + kLatency + " " + kStamps;
}

std::string soundSource(const std::string& audio) {
    const std::optional<std::string> source = serverSource(audio);
    if (!source) return alsaSource(audio);
    const std::string device = source->empty() ? "" : "device=" + quoted(*source) + " ";
    return "pulsesrc " + device + kLatency + " " + kStamps;
}

std::string cardSoundPipeline(const std::string& source) {
    // The capture's branch may queue up to a second, dropping the oldest, so that a recording
    // that falls behind never holds up what plays.
    return source + " ! tee name=split ! queue ! audioconvert ! audioresample ! pulsesink " +
           kLatency +
           " split. ! queue leaky=downstream ! audioconvert ! audioresample ! "
           "audio/x-raw,format=" GST_AUDIO_NE(S16) ",layout=interleaved,rate=" +
           std::to_string(GstCardSound::kRate) +
           ",channels=" + std::to_string(GstCardSound::kChannels) +
           " ! appsink name=capture max-buffers=10 drop=true sync=false";
}

GstCardSound::GstCardSound(std::string pipeline,
                           std::function<void(const std::string&)> reportProblem)
    : description_(std::move(pipeline)), reportProblem_(std::move(reportProblem)) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { gst_init(nullptr, nullptr); });
}

GstCardSound::~GstCardSound() {
    stop();
}

void GstCardSound::report(const std::string& what) {
    // A card whose sound cannot be played fails the same way at every mode switch.
    if (!reported_.exchange(true)) reportProblem_("The card's sound cannot be played: " + what);
}

void GstCardSound::start() {
    if (pipeline_) return;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description_.c_str(), &error);
    if (error) {
        report(error->message);
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return;
    }
    // Errors come from the streaming threads as well as from the start itself.
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer self) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* e = nullptr;
                gst_message_parse_error(message, &e, nullptr);
                static_cast<GstCardSound*>(self)->report(e ? e->message : "unknown error");
                if (e) g_error_free(e);
            }
            return GST_BUS_DROP;
        },
        this, nullptr);
    gst_object_unref(bus);

    GstElement* capture = gst_bin_get_by_name(GST_BIN(pipeline), "capture");
    GstAppSinkCallbacks callbacks{};
    // Every sample is taken at once, listened to or not, so that none waits in the sink.
    callbacks.new_sample = [](GstAppSink* sink, gpointer self) {
        if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
            static_cast<GstCardSound*>(self)->deliver(GST_ELEMENT(sink), sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(capture), &callbacks, this, nullptr);
    gst_object_unref(capture);

    // Running time plus base time on this clock is CLOCK_MONOTONIC.
    GstClock* clock = gst_system_clock_obtain();
    g_object_set(clock, "clock-type", GST_CLOCK_TYPE_MONOTONIC, nullptr);
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
    gst_object_unref(clock);

    pipeline_ = pipeline;
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void GstCardSound::stop() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
}

void GstCardSound::listen(std::function<void(const SoundBlock&)> listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

void GstCardSound::stopListening() {
    std::lock_guard lock(listenerMutex_);
    listener_ = nullptr;
}

void GstCardSound::deliver(GstElement* sink, GstSample* sample) {
    std::lock_guard lock(listenerMutex_);
    if (!listener_) return;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const GstSegment* segment = gst_sample_get_segment(sample);
    if (!buffer || !segment || !GST_BUFFER_PTS_IS_VALID(buffer)) return;
    const GstClockTime runningTime =
        gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (!GST_CLOCK_TIME_IS_VALID(runningTime)) return;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    SoundBlock block;
    block.samples = reinterpret_cast<const int16_t*>(map.data);
    block.frames = static_cast<int>(map.size / (sizeof(int16_t) * kChannels));
    block.rate = kRate;
    block.channels = kChannels;
    block.captureTime = static_cast<int64_t>(gst_element_get_base_time(sink) + runningTime);
    listener_(block);
    gst_buffer_unmap(buffer, &map);
}

}  // namespace efir
