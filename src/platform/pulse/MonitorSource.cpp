/*
 * Decides whether a sound source is a monitor and words the refusal if so. A source given by name
 * is judged by that name alone; for the default one, defaultSourceName runs a private main loop on
 * the calling thread, connects, and waits for the server's information. The callbacks and the
 * timer share one Query on that function's stack, and whichever sets its over flag first ends the
 * wait.
 */
#include "platform/pulse/MonitorSource.h"

#include <pulse/pulseaudio.h>

namespace efir {

namespace {

// A server that does not answer in this time is taken as none: efir starts without the check.
constexpr pa_usec_t kAnswerTimeout = PA_USEC_PER_SEC;

// The name the server gives its default monitor, and its default source, wherever they are.
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
constexpr const char* kDefaultSource = "@DEFAULT_SOURCE@";

// Lives on defaultSourceName's stack, so the context and timer pointing at it must be gone before
// that function returns.
struct Query {
    bool over = false;  // answered, failed or timed out
    std::optional<std::string> name{};
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto& query = *static_cast<Query*>(userdata);
    // A failed request arrives with a null info: the name stays empty, but the query is over all
    // the same.
    if (info && info->default_source_name) query.name = info->default_source_name;
    query.over = true;
}

void onState(pa_context* context, void* userdata) {
    auto& query = *static_cast<Query*>(userdata);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // The request can be made only once the context is ready. Dropping the operation
            // reference does not cancel it; onServerInfo still runs.
            if (pa_operation* operation =
                    pa_context_get_server_info(context, &onServerInfo, userdata))
                pa_operation_unref(operation);
            else
                query.over = true;
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            query.over = true;
            break;
        default:
            break;
    }
}

bool isMonitor(const std::string& source) {
    return source.ends_with(".monitor") || source == kDefaultMonitor;
}

}  // namespace

std::optional<std::string> defaultSourceName() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return std::nullopt;
    pa_mainloop_api* api = pa_mainloop_get_api(loop);
    Query query;
    pa_context* context = pa_context_new(api, "efir");
    if (context) {
        pa_context_set_state_callback(context, &onState, &query);
        // A null server name lets libpulse follow PULSE_SERVER and the client configuration.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            pa_time_event* timer = pa_context_rttime_new(
                context, pa_rtclock_now() + kAnswerTimeout,
                [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
                    static_cast<Query*>(userdata)->over = true;
                },
                &query);
            // Each pass blocks until the loop has something to dispatch. The timer counts as such,
            // so a silent server ends the wait too.
            while (!query.over && pa_mainloop_iterate(loop, 1, nullptr) >= 0) {
            }
            if (timer) api->time_free(timer);
        }
        // Disconnecting moves the context to TERMINATED, which would otherwise call onState again.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return query.name;
}

std::string monitorRefusal(const std::string& source) {
    // An empty name and the server's default alias both need the lookup below, since neither tells
    // which source is meant.
    if (!source.empty() && source != kDefaultSource) {
        if (!isMonitor(source)) return {};
        return "The card's sound cannot come from " + source +
               ": it is the monitor of a sound output, so efir would record its own sound and "
               "play it back. Start efir with --audio pulse:SOURCE naming a capture source, or "
               "with --audio line-in.";
    }
    const std::optional<std::string> name = defaultSourceName();
    if (!name || !isMonitor(*name)) return {};
    return "The card's sound cannot come from the sound server's default source, " + *name +
           ": it is the monitor of a sound output, so efir would record its own sound and play "
           "it back. Make a capture source such as the line-in the default, or start efir with "
           "--audio pulse:SOURCE naming one.";
}

}  // namespace efir
