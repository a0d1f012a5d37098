#pragma once
// The live picture of one capture node: memory-mapped buffers streamed on a thread of their
// own, each filled buffer copied into a YUY2 frame for the video window.
//
// Threads: start and destruction belong to the GUI thread; the stream's thread calls only
// the sink's present() and the problem report. Once the destructor returns, no frame is on
// its way to the sink.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/VideoSink.h"
#include "platform/v4l2/V4l2Device.h"

namespace efir::v4l2 {

// Shows a problem through the standard error report; callable from any thread.
using ProblemReport = std::function<void(const std::string&)>;

class V4l2Stream {
  public:
    // Sets up the buffers in the node's current format and starts streaming; nullptr with the
    // reason in problem when the node cannot stream YUYV frames.
    static std::unique_ptr<V4l2Stream> start(std::shared_ptr<V4l2Device> device, VideoSink& sink,
                                             ProblemReport report, std::string& problem);
    ~V4l2Stream();
    V4l2Stream(const V4l2Stream&) = delete;
    V4l2Stream& operator=(const V4l2Stream&) = delete;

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
               Picture picture);
    // The buffers, mapped and queued, and the stream on: 0, or minus the failed call's errno.
    int setUp();
    void tearDown();
    void run(std::stop_token stop);
    void present(const Buffer& buffer, std::size_t bytesUsed);

    std::shared_ptr<V4l2Device> device_;
    VideoSink& sink_;
    ProblemReport report_;
    Picture picture_;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
    std::jthread thread_;
};

}  // namespace efir::v4l2
