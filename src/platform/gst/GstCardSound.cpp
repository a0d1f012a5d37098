#include "platform/gst/GstCardSound.h"

#include <gst/gst.h>

#include <mutex>
#include <utility>

namespace efir {

namespace {

// Microseconds: a 40 ms buffer filled and drained in 20 ms periods.
constexpr const char* kLatency = "buffer-time=40000 latency-time=20000";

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

std::string alsaSource(const std::string& device) {
    return "alsasrc device=" + quoted(device) + " " + kLatency;
}

std::string cardSoundPipeline(const std::string& source) {
    return source + " ! audioconvert ! audioresample ! pulsesink " + kLatency;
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
    pipeline_ = pipeline;
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void GstCardSound::stop() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
}

}  // namespace efir
