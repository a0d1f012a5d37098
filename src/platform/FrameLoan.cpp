/*
 * A non-empty giveBack_ marks the bytes as still borrowed; emptying it makes a second take-back do
 * nothing and keeps the destructor from calling the lender.
 */
#include "platform/FrameLoan.h"

#include <utility>

namespace efir {

FrameLoan::FrameLoan(const uint8_t* bytes, size_t size, std::function<void()> giveBack)
    : bytes_(bytes), size_(size), giveBack_(std::move(giveBack)) {}

FrameLoan::~FrameLoan() {
    if (giveBack_) giveBack_();
}

void FrameLoan::takeBack() {
    std::lock_guard lock(mutex_);
    if (!giveBack_) return;
    copy_.assign(bytes_, bytes_ + size_);
    bytes_ = copy_.data();
    giveBack_ = nullptr;
}

}  // namespace efir
