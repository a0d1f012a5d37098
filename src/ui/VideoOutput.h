#pragma once
// Where the video widget's pictures go, chosen for its native window: the X server's shared
// memory (XVideoOutput) where the window's pixels fit ours, else Qt's painting.

#include <QPainter>
#include <QWidget>
#include <functional>
#include <memory>

namespace efir {

class VideoOutput {
  public:
    virtual ~VideoOutput() = default;
    // Shows one picture of the widget's size that `paint` draws. False when this output cannot
    // show pictures in the widget's window; the widget then goes back to Qt's painting.
    virtual bool show(QWidget& widget, const std::function<void(QPainter&)>& paint) = 0;
    // True when the pictures bypass Qt's backing store: the widget paints on screen.
    virtual bool paintsOnScreen() const = 0;
};

// Qt paints the widget, through its backing store.
class QtPainterOutput : public VideoOutput {
  public:
    bool show(QWidget& widget, const std::function<void(QPainter&)>& paint) override;
    bool paintsOnScreen() const override { return false; }
};

// For the widget's window as it is now: called when it is shown, when it gets another native
// window (it moved into the full-screen or the desktop window) and when its screen changes.
std::unique_ptr<VideoOutput> chooseVideoOutput(QWidget& widget);

}  // namespace efir
