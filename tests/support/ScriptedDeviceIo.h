#pragma once
// A DeviceIo that records every device request and answers from a script: a request may
// complete, fail at once, or stay pending until it is waited for.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/I2cPropertyRequest.h"

namespace efir::test {

struct RecordedRequest {
    DeviceHandle device;
    uint32_t code;
    std::vector<uint8_t> in;
    std::size_t outSize;
    bool sameBuffer;  // in and out are the one record
    bool eventLive;   // the record's event was created and not yet closed

    uint32_t command() const {
        return in.size() < 28 ? 0 : in[24] | in[25] << 8 | in[26] << 16 | uint32_t{in[27]} << 24;
    }
    uint8_t busByte() const { return in.size() > 50 ? in[50] : 0; }
};

class ScriptedDeviceIo : public DeviceIo {
  public:
    // Request k (counting from 1) fails at once with error.
    void failRequest(int k, uint32_t error) { failures_[k] = error; }
    // Request k stays pending; the wait then succeeds (waitError 0) or fails with waitError.
    void pendRequest(int k, uint32_t waitError = 0) { pendings_[k] = waitError; }
    // Every createEvent fails with error.
    void failEvents(uint32_t error) { eventError_ = error; }

    DeviceHandle createEvent(bool manualReset, bool initialState) override {
        eventArgumentsOk = eventArgumentsOk && manualReset && !initialState;
        if (eventError_) {
            lastError_ = *eventError_;
            return 0;
        }
        ++eventsCreated;
        live_.insert(nextEvent_);
        return nextEvent_++;
    }
    bool closeHandle(DeviceHandle handle) override {
        if (live_.erase(handle) == 0) return false;
        ++eventsClosed;
        return true;
    }
    bool deviceIoControl(DeviceHandle device, uint32_t code, std::span<const uint8_t> in,
                         std::span<uint8_t> out, uint32_t* bytesReturned,
                         Overlapped* overlapped) override {
        requests.push_back({device, code, std::vector<uint8_t>(in.begin(), in.end()), out.size(),
                            in.data() == out.data() && in.size() == out.size(),
                            overlapped && live_.contains(overlapped->hEvent)});
        if (bytesReturned) *bytesReturned = 0;
        const int k = static_cast<int>(requests.size());
        if (auto failure = failures_.find(k); failure != failures_.end()) {
            lastError_ = failure->second;
            return false;
        }
        if (auto pending = pendings_.find(k); pending != pendings_.end()) {
            pending_ = {overlapped, pending->second};
            lastError_ = ERROR_IO_PENDING;
            return false;
        }
        return true;
    }
    bool getOverlappedResult(DeviceHandle, Overlapped* overlapped, uint32_t*, bool wait) override {
        waits.push_back({overlapped == pending_.first && overlapped != nullptr, wait});
        if (pending_.second != 0) {
            lastError_ = pending_.second;
            return false;
        }
        return true;
    }
    uint32_t getLastError() override { return lastError_; }

    // (command, bus byte) of every request in order.
    std::vector<std::pair<uint32_t, uint8_t>> busEvents() const {
        std::vector<std::pair<uint32_t, uint8_t>> events;
        for (const auto& r : requests) events.emplace_back(r.command(), r.busByte());
        return events;
    }
    // The bytes (address first) of every transaction that reached its stop.
    std::vector<std::vector<uint8_t>> transactions() const {
        std::vector<std::vector<uint8_t>> done;
        std::vector<uint8_t> current;
        for (const auto& r : requests) {
            if (r.command() == I2cStart) current.clear();
            if (r.command() == I2cWriteByte) current.push_back(r.busByte());
            if (r.command() == I2cStop) done.push_back(current);
        }
        return done;
    }

    std::vector<RecordedRequest> requests;
    std::vector<std::pair<bool, bool>> waits;  // (for the pending record, wait flag)
    int eventsCreated = 0;
    int eventsClosed = 0;
    bool eventArgumentsOk = true;  // every event manual-reset and initially unsignalled

  private:
    std::map<int, uint32_t> failures_;
    std::map<int, uint32_t> pendings_;
    std::pair<Overlapped*, uint32_t> pending_{nullptr, 0};
    std::optional<uint32_t> eventError_;
    std::set<DeviceHandle> live_;
    DeviceHandle nextEvent_ = 0x100;
    uint32_t lastError_ = 0;
};

}  // namespace efir::test
