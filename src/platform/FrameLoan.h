#pragma once
// Bytes a frame borrows from where it was made (a card's mapped buffer, a decoder's buffer, a
// pool of the simulated card's), so that a frame reaches the video window without a copy. The
// bytes go back to the lender when the last reference to the frame goes. A lender that needs
// them back before that (the stream stops, its buffers are unmapped) takes them back: the frame
// then keeps a copy of its own and still shows the same picture.
//
// Threads: any. Whoever reads the bytes holds read() while doing so, so that a take-back does
// not pull them away in the middle.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace efir {

class FrameLoan {
  public:
    // giveBack runs once, when the loan goes, unless the bytes were taken back first; it may
    // run on any thread.
    FrameLoan(const uint8_t* bytes, size_t size, std::function<void()> giveBack);
    ~FrameLoan();
    FrameLoan(const FrameLoan&) = delete;
    FrameLoan& operator=(const FrameLoan&) = delete;

    [[nodiscard]] std::unique_lock<std::mutex> read() const { return std::unique_lock(mutex_); }
    // Valid while read() is held.
    const uint8_t* bytes() const { return bytes_; }
    size_t size() const { return size_; }

    // Copies the bytes into the loan and lets the lender reuse its own; giveBack will not run.
    void takeBack();

  private:
    mutable std::mutex mutex_;
    const uint8_t* bytes_;
    size_t size_;
    std::function<void()> giveBack_;
    std::vector<uint8_t> copy_;
};

}  // namespace efir
