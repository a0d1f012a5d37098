#pragma once
// The RDS of a radio node: a thread reads its blocks and decodes them, and hands each change
// of the station's name or RadioText on. The node's descriptor is non-blocking: with nothing
// to read the thread waits 50 ms on its stop (vivid's poll() always says readable, and its
// blocking read() cannot be interrupted). The first descriptor that reads owns the node's RDS;
// a read that fails otherwise than "nothing yet" ends the thread.
//
// Threads: made, tuned and destroyed on the GUI thread; `deliver` is called on the reader's
// own thread and must only queue its work for the GUI thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/RadioReceiver.h"
#include "platform/RdsDecoder.h"
#include "platform/v4l2/V4l2Device.h"

namespace efir::v4l2 {

class V4l2RdsReader {
  public:
    using Deliver = std::function<void(const StationText&)>;

    // Decodes for frequency (10 kHz units) from the start.
    V4l2RdsReader(std::shared_ptr<V4l2Device> node, int32_t frequency, Deliver deliver);
    ~V4l2RdsReader();

    // The node was tuned: decoding starts afresh, and blocks read before are dropped.
    void tuned(int32_t frequency);

  private:
    void run(std::stop_token stop);

    std::shared_ptr<V4l2Device> node_;
    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    RdsDecoder decoder_;
    int32_t frequency_;
    uint64_t tunings_ = 0;  // counts tunings, so a read that spans one is dropped
    std::jthread thread_;   // last: stopped and joined before the rest goes
};

}  // namespace efir::v4l2
