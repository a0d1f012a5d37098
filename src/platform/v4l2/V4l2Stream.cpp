#include "platform/v4l2/V4l2Stream.h"

#include <linux/videodev2.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/v4l2/V4l2Formats.h"

namespace efir::v4l2 {

namespace {

constexpr uint32_t kBufferCount = 4;
// How long the thread waits for a frame before it looks whether it is to stop; a frame comes
// every 40 ms, so a stop waits about one frame.
constexpr int kPollMilliseconds = 40;
// EIO from a dequeue is a capture error the driver recovers from when streaming starts again;
// only when no frame comes between that many restarts is the picture lost.
constexpr int kRestartsWithoutFrame = 3;
// A black YUYV pixel pair: Y 16, U and V 128.
constexpr uint8_t kBlack[4] = {0x10, 0x80, 0x10, 0x80};

}  // namespace

std::unique_ptr<V4l2Stream> V4l2Stream::start(std::shared_ptr<V4l2Device> device, VideoSink& sink,
                                              ProblemReport report, std::atomic<uint64_t>& dropped,
                                              std::string& problem) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int r = device->ioctl(VIDIOC_G_FMT, &format); r < 0) {
        problem = "Cannot stream from " + device->path() + ": " + errorText(r);
        return nullptr;
    }
    // The video window shows YUYV only; the format is set to it before every run.
    if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV) {
        problem = device->path() + " gives no YUYV picture";
        return nullptr;
    }
    Picture picture;
    picture.width = static_cast<int>(format.fmt.pix.width);
    picture.height = static_cast<int>(format.fmt.pix.height);
    picture.stride =
        static_cast<int>(std::max(format.fmt.pix.bytesperline, format.fmt.pix.width * 2));
    picture.interlaced = format.fmt.pix.field == V4L2_FIELD_INTERLACED ||
                         format.fmt.pix.field == V4L2_FIELD_INTERLACED_TB ||
                         format.fmt.pix.field == V4L2_FIELD_INTERLACED_BT;

    // frameTime counts 100 ns.
    const std::chrono::nanoseconds period(frameTime(*device) * 100);
    std::unique_ptr<V4l2Stream> stream(
        new V4l2Stream(std::move(device), sink, std::move(report), dropped, picture, period));
    if (const int r = stream->setUp(); r < 0) {
        // Going, the stream unmaps and frees what was set up.
        problem = "Cannot stream from " + stream->device_->path() + ": " + errorText(r);
        return nullptr;
    }
    stream->thread_ = std::jthread([s = stream.get()](std::stop_token stop) { s->run(stop); });
    return stream;
}

V4l2Stream::V4l2Stream(std::shared_ptr<V4l2Device> device, VideoSink& sink, ProblemReport report,
                       std::atomic<uint64_t>& dropped, Picture picture,
                       std::chrono::nanoseconds framePeriod)
    : device_(std::move(device)),
      sink_(sink),
      report_(std::move(report)),
      dropped_(dropped),
      picture_(picture),
      framePeriod_(framePeriod) {}

V4l2Stream::~V4l2Stream() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    tearDown();
}

void V4l2Stream::show(bool shown) {
    shown_ = shown;
}

void V4l2Stream::changed() {
    changedAt_ = device_->kernel().monotonicClock().count();
}

int V4l2Stream::setUp() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (const int r = device_->ioctl(VIDIOC_REQBUFS, &request); r < 0) return r;
    if (request.count == 0) return -ENOMEM;
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.index = i;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (const int r = device_->ioctl(VIDIOC_QUERYBUF, &buffer); r < 0) return r;
        Buffer mapped;
        mapped.length = buffer.length;
        if (const int r = device_->kernel().mmap(device_->fd(), buffer.length, buffer.m.offset,
                                                 &mapped.address);
            r < 0)
            return r;
        buffers_.push_back(mapped);
        lent_.emplace_back();
        if (const int r = device_->ioctl(VIDIOC_QBUF, &buffer); r < 0) return r;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int r = device_->ioctl(VIDIOC_STREAMON, &type); r < 0) return r;
    streaming_ = true;
    return 0;
}

void V4l2Stream::tearDown() {
    // On a node that is gone these fail; the mappings and the descriptor go all the same.
    if (streaming_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        device_->ioctl(VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    // Frames still lent keep copies of their bytes; what they give back later is dropped.
    for (const std::weak_ptr<FrameLoan>& lent : lent_)
        if (const auto loan = lent.lock()) loan->takeBack();
    lent_.clear();
    {
        std::lock_guard lock(returns_->mutex);
        ++returns_->generation;
        returns_->indices.clear();
    }
    generation_ = returns_->generation;
    for (const Buffer& buffer : buffers_) device_->kernel().munmap(buffer.address, buffer.length);
    buffers_.clear();
    v4l2_requestbuffers release{};
    release.count = 0;
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    device_->ioctl(VIDIOC_REQBUFS, &release);
}

void V4l2Stream::run(std::stop_token stop) {
    Kernel& kernel = device_->kernel();
    int restarts = 0;
    while (!stop.stop_requested()) {
        if (const int r = queueGivenBack(); r < 0) {
            ended_ = true;
            report_("Lost the picture from " + device_->path() + ": " + errorText(r));
            return;
        }
        short revents = 0;
        const int ready = kernel.poll(device_->fd(), kPollMilliseconds, revents);
        if (ready == 0) continue;
        const bool failed = ready < 0 || (revents & (POLLERR | POLLHUP | POLLNVAL));
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        int r = ready < 0 ? ready : device_->ioctl(VIDIOC_DQBUF, &buffer);
        if (r == -EAGAIN && !failed) continue;
        if (r == 0 && buffer.index < buffers_.size()) {
            if (!(buffer.flags & V4L2_BUF_FLAG_ERROR)) restarts = 0;
            // A lent buffer is queued again when the video window gives it back.
            if (take(buffer) && present(buffer)) continue;
            r = device_->ioctl(VIDIOC_QBUF, &buffer);
            if (r == 0) continue;
        }
        if (r == -EIO && restarts < kRestartsWithoutFrame) {
            ++restarts;
            tearDown();
            r = setUp();
            // The frames lost meanwhile are no drops: the sequence starts again.
            lastCurrent_ = false;
            if (r == 0) continue;
        }
        // The node stopped delivering (most often the card is gone): say so once and end.
        const int reason = r < 0 && r != -EAGAIN ? r : -EIO;
        ended_ = true;
        report_("Lost the picture from " + device_->path() + ": " + errorText(reason));
        return;
    }
}

bool V4l2Stream::take(const v4l2_buffer& buffer) {
    const bool current = shown_ && captureBegan(buffer).count() >= changedAt_;
    // Only a gap between two current buffers counts: around a change (the graph stopped, a
    // tune) the driver may well lose frames.
    if (current && lastCurrent_ && buffer.sequence > lastSequence_ + 1) {
        dropped_ += buffer.sequence - lastSequence_ - 1;
        droppedBefore_ += buffer.sequence - lastSequence_ - 1;
    }
    lastSequence_ = buffer.sequence;
    lastCurrent_ = current;
    return current && !(buffer.flags & V4L2_BUF_FLAG_ERROR);
}

std::chrono::nanoseconds V4l2Stream::captureBegan(const v4l2_buffer& buffer) const {
    // A stamp of another clock is replaced by the dequeue, which follows the frame's end
    // closely; drivers stamp the end unless they say they stamp the start.
    std::chrono::nanoseconds at =
        (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC
            ? std::chrono::seconds(buffer.timestamp.tv_sec) +
                  std::chrono::microseconds(buffer.timestamp.tv_usec)
            : device_->kernel().monotonicClock();
    if ((buffer.flags & V4L2_BUF_FLAG_TSTAMP_SRC_MASK) != V4L2_BUF_FLAG_TSTAMP_SRC_SOE)
        at -= framePeriod_;
    return at;
}

bool V4l2Stream::present(const v4l2_buffer& dequeued) {
    const uint32_t index = dequeued.index;
    const std::size_t bytesUsed = dequeued.bytesused;
    const Buffer& buffer = buffers_[index];
    auto frame = std::make_shared<VideoFrame>();
    frame->captureTime = captureBegan(dequeued).count();
    frame->droppedBefore = std::exchange(droppedBefore_, 0);
    frame->format = PixelFormat::YUY2;
    frame->width = picture_.width;
    frame->height = picture_.height;
    frame->stride = picture_.stride;
    frame->interlaced = picture_.interlaced;
    const std::size_t size = static_cast<std::size_t>(picture_.stride) * picture_.height;
    const std::size_t available = std::min({size, buffer.length, bytesUsed ? bytesUsed : size});
    if (available < size) {
        // A short buffer is copied, the rest of the frame black rather than read past its end.
        frame->data.resize(size);
        for (std::size_t i = 0; i < size; ++i) frame->data[i] = kBlack[i % 4];
        std::memcpy(frame->data.data(), buffer.address, available);
        sink_.present(std::move(frame));
        return false;
    }
    frame->loan =
        std::make_shared<FrameLoan>(static_cast<const uint8_t*>(buffer.address), size,
                                    [returns = returns_, generation = generation_, index] {
                                        std::lock_guard lock(returns->mutex);
                                        // A buffer of a stream set up since is not this one.
                                        if (returns->generation == generation)
                                            returns->indices.push_back(index);
                                    });
    lent_[index] = frame->loan;
    sink_.present(std::move(frame));
    return true;
}

int V4l2Stream::queueGivenBack() {
    std::vector<uint32_t> indices;
    {
        std::lock_guard lock(returns_->mutex);
        indices.swap(returns_->indices);
    }
    for (const uint32_t index : indices) {
        v4l2_buffer buffer{};
        buffer.index = index;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (const int r = device_->ioctl(VIDIOC_QBUF, &buffer); r < 0) return r;
    }
    return 0;
}

}  // namespace efir::v4l2
