#pragma once
// One rendered media file: a playbin whose pictures go to our video sink and whose sound goes to
// the default output, with DirectShow-style seeking in 100-ns units.
//
// Threads: the members are called on the GUI thread. GStreamer's streaming threads hand frames
// to the sink, record bus messages (errors, preroll done) under mutex_, stamp lastRead_ and call
// onFailure. At the end of the stream GStreamer itself keeps reporting the end as the position.
//
// An error ends streaming. Only the first one of a run is kept: it is taken once, by the call
// that waits for it or through takeFailure, which also sets the pipeline down. The next play or
// pause starts it again at its last position.

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Errors.h"
#include "platform/Graph.h"
#include "platform/VideoSink.h"

namespace efir {

class FilePipeline : public MediaSeeking {
  public:
    // Builds the pipeline for the file and waits, up to the preroll timeout, until it stands
    // prerolled in PAUSED: duration and seeking work at once, and a file that cannot be played
    // raises EDirectShowException here. onFailure is called on a streaming thread at the first
    // error of each run and must return at once.
    FilePipeline(const std::string& path, VideoSink& renderer, std::function<void()> onFailure);
    ~FilePipeline() override;
    FilePipeline(const FilePipeline&) = delete;
    FilePipeline& operator=(const FilePipeline&) = delete;

    void play();   // PLAYING
    void pause();  // PAUSED, keeping the position

    // The error that ended streaming, if no one has taken it yet.
    std::optional<EDirectShowException> takeFailure();

    int64_t getDuration() override;
    int64_t getStopPosition() override;
    void getPositions(int64_t& current, int64_t& stop) override;
    // A flushing, accurate seek that keeps the run state; it returns once the pipeline has
    // settled at the new position (bounded by the preroll timeout).
    void setPositions(int64_t current, uint32_t currentFlags, int64_t stop,
                      uint32_t stopFlags) override;

    // How long starting may take at most, and how long it may go without reading the file.
    static constexpr std::chrono::seconds kPrerollTimeout{10};
    static constexpr std::chrono::seconds kStallTimeout{2};

  private:
    struct ElementRelease {
        void operator()(GstElement* element) const;
    };

    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static void onSourceSetup(GstElement* playbin, GstElement* source, gpointer self);
    void setState(GstState state);
    void waitForPreroll();
    bool failed();
    void restart();

    std::mutex mutex_;
    std::condition_variable changed_;
    bool failed_ = false;                          // an error ended this run
    std::optional<EDirectShowException> failure_;  // that error, until it is taken
    bool prerolled_ = false;                       // ASYNC_DONE seen since the last state change
    std::atomic<std::chrono::steady_clock::rep> lastRead_{0};  // when the file was last read

    // GUI thread only.
    int64_t duration_ = 0;         // 100 ns; the last duration GStreamer knew
    int64_t position_ = 0;         // 100 ns; the last position GStreamer knew
    std::optional<int64_t> stop_;  // 100 ns; a stop set through setPositions

    const std::function<void()> onFailure_;

    // Declared last, released first: streaming stops while the state above still exists.
    std::unique_ptr<GstElement, ElementRelease> playbin_;
};

}  // namespace efir
