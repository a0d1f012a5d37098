#pragma once
// Qt drops a window's close request while a modal box or dialog blocks that window (the scan's
// progress box, a message box, the Open dialog), so the user's close would be lost. On X this
// filter takes those requests (WM_DELETE_WINDOW) first and hands them on.

#include <QAbstractNativeEventFilter>
#include <QWindow>
#include <cstdint>
#include <functional>

namespace efir {

class BlockedCloses : public QAbstractNativeEventFilter {
  public:
    // `close` gets the window whose close was blocked. Does nothing off X.
    explicit BlockedCloses(std::function<void(WId)> close);
    ~BlockedCloses() override;
    BlockedCloses(const BlockedCloses&) = delete;
    BlockedCloses& operator=(const BlockedCloses&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    std::function<void(WId)> close_;
    uint32_t protocols_ = 0;     // the atoms WM_PROTOCOLS
    uint32_t deleteWindow_ = 0;  // and WM_DELETE_WINDOW
};

}  // namespace efir
