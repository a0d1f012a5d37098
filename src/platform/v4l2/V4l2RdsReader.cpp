/*
 * Pulls raw RDS blocks from a radio node on a thread of its own and decodes them. The mutex guards
 * the decoder, the frequency and the tuning count, but is not held during the read, so tuned need
 * not wait for the driver. The count noted before a read shows afterwards whether its blocks are
 * stale.
 */
#include "platform/v4l2/V4l2RdsReader.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <utility>

namespace efir::v4l2 {

namespace {

constexpr std::chrono::milliseconds kIdleWait{50};
constexpr std::size_t kBlockBytes = 3;  // struct v4l2_rds_data

}  // namespace

V4l2RdsReader::V4l2RdsReader(std::shared_ptr<V4l2Device> node, int32_t frequency, Deliver deliver)
    : node_(std::move(node)),
      deliver_(std::move(deliver)),
      frequency_(frequency),
      thread_([this](std::stop_token stop) { run(stop); }) {}

V4l2RdsReader::~V4l2RdsReader() {
    thread_.request_stop();
}

void V4l2RdsReader::tuned(int32_t frequency) {
    std::lock_guard lock(mutex_);
    decoder_.reset();
    frequency_ = frequency;
    ++tunings_;
}

void V4l2RdsReader::run(std::stop_token stop) {
    std::array<uint8_t, 64 * kBlockBytes> buffer;
    while (!stop.stop_requested()) {
        uint64_t tunings;
        {
            std::lock_guard lock(mutex_);
            tunings = tunings_;
        }
        const int64_t n = node_->kernel().read(node_->fd(), buffer);
        if (n == -EAGAIN || n == -EINTR || n == 0) {
            std::unique_lock lock(mutex_);
            // The predicate never holds, so only the timeout or a stop request ends the wait.
            wake_.wait_for(lock, stop, kIdleWait, [] { return false; });
            continue;
        }
        if (n < 0) return;
        std::lock_guard lock(mutex_);
        if (tunings != tunings_) continue;
        bool changed = false;
        for (std::size_t i = 0; i + kBlockBytes <= static_cast<std::size_t>(n); i += kBlockBytes)
            changed |= decoder_.add({buffer[i], buffer[i + 1], buffer[i + 2]});
        // Called with the mutex held, so a deliver_ that called tuned itself would deadlock.
        if (changed) deliver_({frequency_, decoder_.text()});
    }
}

}  // namespace efir::v4l2
