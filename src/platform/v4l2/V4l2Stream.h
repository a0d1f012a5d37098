#pragma once
// The live picture of one capture node: memory-mapped buffers streamed on a thread of their
// own, each filled buffer lent as a YUY2 frame to the video window while the picture is shown
// and queued to the driver again when the window gives it back (at once otherwise). The stream runs
// on while the picture is hidden, so the graph's stop and run around a tune cost no restart; after
// a change (a tune, another input or standard) a frame whose capture began before it is not shown.
//
// Threads: start, show, changed and destruction belong to the GUI thread; the stream's
// thread calls only the sink's present() and the problem report. Once the destructor
// returns, no frame is on its way to the sink.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/VideoSink.h"
#include "platform/v4l2/V4l2Device.h"

struct v4l2_buffer;

namespace efir::v4l2 {

// Shows a problem through the standard error report; callable from any thread.
using ProblemReport = std::function<void(const std::string&)>;

class V4l2Stream {
  public:
    // Sets up the buffers in the node's current format and starts streaming, the picture
    // hidden; nullptr with the reason in problem when the node cannot stream YUYV frames.
    // dropped counts the frames the driver lost (gaps in the buffers' sequence numbers)
    // while the picture was shown, but for those around a change; it outlives the stream.
    static std::unique_ptr<V4l2Stream> start(std::shared_ptr<V4l2Device> device, VideoSink& sink,
                                             ProblemReport report, std::atomic<uint64_t>& dropped,
                                             std::string& problem);
    ~V4l2Stream();
    V4l2Stream(const V4l2Stream&) = delete;
    V4l2Stream& operator=(const V4l2Stream&) = delete;

    // Whether the frames go to the sink.
    void show(bool shown);
    // The picture changes now: frames whose capture began earlier are not shown, and the
    // frames the driver loses until the first one after it are no drops.
    void changed();
    // The node stopped delivering and it was reported: only a new stream brings a picture.
    bool ended() const { return ended_; }

  private:
    struct Buffer {
        void* address = nullptr;
        std::size_t length = 0;  // bytes
    };
    struct Picture {
        int width = 0;   // pixels
        int height = 0;  // pixels
        int stride = 0;  // bytes per line
        bool interlaced = false;
    };

    V4l2Stream(std::shared_ptr<V4l2Device> device, VideoSink& sink, ProblemReport report,
               std::atomic<uint64_t>& dropped, Picture picture,
               std::chrono::nanoseconds framePeriod);
    // The buffers, mapped and queued, and the stream on: 0, or minus the failed call's errno.
    int setUp();
    void tearDown();
    void run(std::stop_token stop);
    // Whether a dequeued buffer is to be shown; counts the frames lost before it.
    bool take(const v4l2_buffer& buffer);
    std::chrono::nanoseconds captureBegan(const v4l2_buffer& buffer) const;
    // Whether the buffer was lent; a short one is copied and may be queued again at once.
    bool present(const v4l2_buffer& dequeued);
    // Queues the buffers given back since: 0, or minus the failed call's errno.
    int queueGivenBack();
    // Lent buffers come back here, from any thread; a generation is one set-up of the buffers.
    struct GivenBack {
        std::mutex mutex;
        std::vector<uint32_t> indices;
        uint64_t generation = 0;
    };

    std::shared_ptr<V4l2Device> device_;
    VideoSink& sink_;
    ProblemReport report_;
    std::atomic<uint64_t>& dropped_;
    Picture picture_;
    std::chrono::nanoseconds framePeriod_;
    std::vector<Buffer> buffers_;
    std::vector<std::weak_ptr<FrameLoan>> lent_;  // by buffer index
    std::shared_ptr<GivenBack> returns_ = std::make_shared<GivenBack>();
    uint64_t generation_ = 0;  // returns_'s generation for the buffers set up now
    bool streaming_ = false;
    std::atomic<bool> shown_ = false;
    std::atomic<std::chrono::nanoseconds::rep> changedAt_ =
        std::chrono::nanoseconds::min().count();  // CLOCK_MONOTONIC
    std::atomic<bool> ended_ = false;
    // The stream's thread's: the last buffer's sequence number, and whether it was current
    // (shown, or errored where it would have been).
    uint32_t lastSequence_ = 0;
    bool lastCurrent_ = false;
    uint32_t droppedBefore_ = 0;  // lost since the last frame shown, for the next one
    std::jthread thread_;
};

}  // namespace efir::v4l2
