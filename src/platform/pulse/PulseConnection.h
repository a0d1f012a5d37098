#pragma once
// The libpulse side of the mixer: a threaded main loop holding one context to the server,
// which reconnects by itself and reports every sink or server change to the GUI thread.
//
// Threads: the public members belong to the GUI thread; everything behind the loop lock
// (context_, retry_) is also touched by the loop thread's callbacks.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/GuiThread.h"

namespace efir {

// A sink's volume as the server reports it.
struct SinkVolume {
    uint32_t index = PA_INVALID_INDEX;
    pa_cvolume volume{};
    bool muted = false;
};

class PulseConnection {
  public:
    using Post = PostToGuiThread;

    explicit PulseConnection(Post postToGuiThread);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Runs on the GUI thread after changes on the server (bursts give one run) and after
    // each connection.
    void setOnChange(std::function<void()> handler);
    // The default sink; nullopt when not connected or when the server does not answer in time.
    std::optional<SinkVolume> defaultSink();
    // Writes a sink's volume, then its mute when given; true when the server accepted both.
    bool writeSink(uint32_t index, const pa_cvolume& volume, std::optional<bool> mute);
    // Writes a sink's mute alone, leaving its volume as the server has it.
    bool writeSinkMute(uint32_t index, bool mute);

  private:
    // What the callables posted to the GUI thread need; they may outlive the connection.
    struct GuiSide {
        std::atomic<bool> alive{true};
        std::atomic<bool> pending{false};  // a post is queued and has not run yet
        std::function<void()> handler;     // GUI thread only
    };
    class Lock;

    bool ready() const;
    void connect();
    void dropContext();
    void scheduleRetry();
    void postChange();
    // Waits on the loop until done() holds or the deadline passes; the loop lock is held.
    void waitUntil(const std::function<bool()>& done, pa_usec_t deadline);
    // Waits for an operation whose callback sets done, cancelling it when time runs out.
    bool await(pa_operation* operation, const bool& done, pa_usec_t deadline);

    static void onState(pa_context* context, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                        void* self);
    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval* time,
                        void* self);

    Post post_;
    std::shared_ptr<GuiSide> gui_ = std::make_shared<GuiSide>();
    pa_threaded_mainloop* loop_ = nullptr;
    pa_mainloop_api* api_ = nullptr;
    pa_context* context_ = nullptr;   // loop lock
    pa_time_event* retry_ = nullptr;  // loop lock
};

}  // namespace efir
