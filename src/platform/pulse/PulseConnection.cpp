/*
 * Keeps a PulseAudio context alive on a threaded main loop and offers blocking sink reads and
 * writes on top of it. A request takes the loop lock, starts an operation with a reply struct on
 * its own stack, and sleeps in await until the callback signals, the operation ends or the
 * deadline passes. In the other direction, onState and onEvent run on the loop thread and hand
 * changes to the GUI thread through postChange. A failed or ended context schedules a timer, whose
 * onRetry replaces it with a new one.
 */
#include "platform/pulse/PulseConnection.h"

#include <stdexcept>

namespace efir {

namespace {

// A hung server must not freeze the GUI for longer than this.
constexpr pa_usec_t kAnswerTimeout = PA_USEC_PER_SEC;
constexpr pa_usec_t kRetryInterval = 2 * PA_USEC_PER_SEC;

struct SinkQuery {
    pa_threaded_mainloop* loop;
    bool done = false;
    std::optional<SinkVolume> sink{};
};

// libpulse calls this for the sink found with eol 0, then once more with a positive eol, or with a
// negative one on failure. Only that last call sets done, so an unknown sink ends as done with no
// value.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto& query = *static_cast<SinkQuery*>(userdata);
    if (eol == 0 && info)
        query.sink = SinkVolume{info->index, info->volume, info->mute != 0};
    else
        query.done = true;
    pa_threaded_mainloop_signal(query.loop, 0);
}

struct Reply {
    pa_threaded_mainloop* loop;
    bool done = false;
    bool accepted = false;
};

// A refusal also sets done: the wait is over, but accepted stays false.
void onReply(pa_context*, int success, void* userdata) {
    auto& reply = *static_cast<Reply*>(userdata);
    reply.done = true;
    reply.accepted = success != 0;
    pa_threaded_mainloop_signal(reply.loop, 0);
}

}  // namespace

// Holds the loop lock for a scope. Waiting on the loop gives the lock up while asleep, which is
// what lets the callbacks run in the meantime.
class PulseConnection::Lock {
  public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

PulseConnection::PulseConnection(Post postToGuiThread) : post_(std::move(postToGuiThread)) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw std::runtime_error("The PulseAudio main loop could not be created");
    api_ = pa_threaded_mainloop_get_api(loop_);
    if (pa_threaded_mainloop_start(loop_) < 0) {
        // The destructor does not run when the constructor throws, so the loop must be freed here.
        pa_threaded_mainloop_free(loop_);
        throw std::runtime_error("The PulseAudio main loop could not be started");
    }
    // The loop thread is already running, so the context must be set up under the lock.
    Lock lock(loop_);
    connect();
    // The panel reads the volume right after construction; give a running server the time
    // to answer so that first read finds it.
    if (context_)
        waitUntil(
            [this] {
                const pa_context_state_t state = pa_context_get_state(context_);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            pa_rtclock_now() + kAnswerTimeout);
}

PulseConnection::~PulseConnection() {
    // Posted callables run on this same GUI thread and hold gui_ themselves, so those still queued
    // see the flag and return without calling the handler.
    gui_->alive = false;
    {
        // The lock must be released before the stop below, which waits for the loop thread to end;
        // that thread needs the lock to finish.
        Lock lock(loop_);
        if (retry_) api_->time_free(retry_);
        retry_ = nullptr;
        dropContext();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void PulseConnection::setOnChange(std::function<void()> handler) {
    gui_->handler = std::move(handler);
}

std::optional<SinkVolume> PulseConnection::defaultSink() {
    Lock lock(loop_);
    if (!ready()) return std::nullopt;
    SinkQuery query{loop_};
    pa_operation* operation =
        pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", &onSinkInfo, &query);
    if (!await(operation, query.done, pa_rtclock_now() + kAnswerTimeout)) return std::nullopt;
    return query.sink;
}

bool PulseConnection::writeSink(uint32_t index, const pa_cvolume& volume,
                                std::optional<bool> mute) {
    Lock lock(loop_);
    if (!ready()) return false;
    // One deadline covers both writes: if the volume takes 0.7 s, the mute has 0.3 s left. A
    // volume that fails or is refused leaves the mute unsent.
    const pa_usec_t deadline = pa_rtclock_now() + kAnswerTimeout;
    Reply volumeReply{loop_};
    pa_operation* operation =
        pa_context_set_sink_volume_by_index(context_, index, &volume, &onReply, &volumeReply);
    if (!await(operation, volumeReply.done, deadline) || !volumeReply.accepted) return false;
    if (!mute) return true;
    Reply muteReply{loop_};
    operation = pa_context_set_sink_mute_by_index(context_, index, *mute, &onReply, &muteReply);
    return await(operation, muteReply.done, deadline) && muteReply.accepted;
}

bool PulseConnection::writeSinkMute(uint32_t index, bool mute) {
    Lock lock(loop_);
    if (!ready()) return false;
    Reply reply{loop_};
    pa_operation* operation =
        pa_context_set_sink_mute_by_index(context_, index, mute, &onReply, &reply);
    return await(operation, reply.done, pa_rtclock_now() + kAnswerTimeout) && reply.accepted;
}

bool PulseConnection::ready() const {
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

void PulseConnection::connect() {
    context_ = pa_context_new(api_, "efir");
    if (!context_) {
        scheduleRetry();
        return;
    }
    pa_context_set_state_callback(context_, &PulseConnection::onState, this);
    pa_context_set_subscribe_callback(context_, &PulseConnection::onEvent, this);
    // A null server name lets libpulse follow PULSE_SERVER and the client configuration.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) scheduleRetry();
}

void PulseConnection::dropContext() {
    if (!context_) return;
    // The callbacks go first, because disconnecting reports TERMINATED and onState would then
    // schedule another retry.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseConnection::scheduleRetry() {
    // One timer at a time: a failing connection may get here both through onState and through
    // connect.
    if (retry_) return;
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, kRetryInterval);
    retry_ = api_->time_new(api_, &when, &PulseConnection::onRetry, this);
}

void PulseConnection::postChange() {
    // The first change of a burst finds false and posts; later ones find true and return until
    // that post has run.
    if (gui_->pending.exchange(true)) return;
    post_([gui = gui_] {
        if (!gui->alive) return;
        // Cleared before the handler runs, so a change arriving during it posts again rather than
        // being lost.
        gui->pending = false;
        // A copy, so the handler may replace itself.
        if (auto handler = gui->handler) handler();
    });
}

// The condition is tested before the first sleep and after every signal, so unrelated signals do
// no harm. The timer points at a local, hence it is freed before returning. context_ must not be
// null.
void PulseConnection::waitUntil(const std::function<bool()>& done, pa_usec_t deadline) {
    struct Timer {
        pa_threaded_mainloop* loop;
        bool expired = false;
    } timer{loop_};
    pa_time_event* event = pa_context_rttime_new(
        context_, deadline,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto& t = *static_cast<Timer*>(userdata);
            t.expired = true;
            pa_threaded_mainloop_signal(t.loop, 0);
        },
        &timer);
    while (!done() && !timer.expired) pa_threaded_mainloop_wait(loop_);
    if (event) api_->time_free(event);
}

bool PulseConnection::await(pa_operation* operation, const bool& done, pa_usec_t deadline) {
    if (!operation) return false;
    // A lost connection cancels the operation without running its callback.
    waitUntil([&] { return done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
              deadline);
    // After a timeout the callback must not run any more: it would write into the caller's reply
    // struct, which is gone once the caller returns.
    if (!done) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

void PulseConnection::onState(pa_context* context, void* userdata) {
    auto& self = *static_cast<PulseConnection*>(userdata);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // Subscriptions belong to a context, so each new connection has to subscribe again.
            if (pa_operation* operation = pa_context_subscribe(
                    context,
                    static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                        PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr))
                pa_operation_unref(operation);
            // The volume may have changed while there was no connection.
            self.postChange();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // The dead context stays in place until onRetry drops it; meanwhile ready() is false
            // and requests fail at once.
            self.scheduleRetry();
            break;
        default:
            break;
    }
    // Wakes waitUntil for every state, both for the constructor awaiting the connection and for a
    // request whose connection was lost.
    pa_threaded_mainloop_signal(self.loop_, 0);
}

void PulseConnection::onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata) {
    static_cast<PulseConnection*>(userdata)->postChange();
}

void PulseConnection::onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*,
                              void* userdata) {
    auto& self = *static_cast<PulseConnection*>(userdata);
    api->time_free(event);
    // Must be null before connect, or scheduleRetry would take a retry as pending and a second
    // failure would end the reconnecting.
    self.retry_ = nullptr;
    self.dropContext();
    self.connect();
}

}  // namespace efir
