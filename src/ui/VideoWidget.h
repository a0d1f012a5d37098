#pragma once
// The video window's surface: shows the newest frame, deinterlaced, scaled smoothly (bilinear)
// over the whole widget or kept in shape between black bars; black when there is no picture.
// Frames may arrive from any thread; painting happens on the GUI thread, into the output chosen
// for the widget's native window (VideoOutput): on an X server that takes shared-memory pictures
// the widget puts its pixels itself rather than through Qt's backing store.

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>

#include "controls/FrameRenderer.h"
#include "platform/ColorControl.h"
#include "platform/VideoSink.h"
#include "storage/Settings.h"
#include "ui/VideoOutput.h"

namespace efir {

class VideoWidget : public QWidget, public VideoSink {
    Q_OBJECT
  public:
    explicit VideoWidget(QWidget* parent = nullptr);

    // Any thread. Keeps only the newest frame; at most one repaint request is queued at a time.
    void present(std::shared_ptr<const VideoFrame> frame) override;
    void clear() override;

    // GUI thread.
    void setColorValues(const ColorValues& values);
    void setDeinterlace(Deinterlace mode);
    // Off: the picture is stretched over the whole widget; on: black bars keep its shape.
    void setKeepAspectRatio(bool keep);
    // The picture on screen: the converted frame at its own size; null while black.
    QImage picture();
    // Drawn over the picture, in the widget's coordinates, on every repaint.
    void setOverlay(std::function<void(QPainter&, const QRect&)> paint);
    QPaintEngine* paintEngine() const override;

    bool pictureShown() const { return pictureShown_; }

  signals:
    void doubleClicked();
    // The first picture of the run is on screen.
    void firstPicture();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    // The picture, or black, and the overlay over the whole widget.
    void paint(QPainter& painter);
    void paintPicture(QPainter& painter);
    // Null: chosen again before the next picture.
    void useOutput(std::unique_ptr<VideoOutput> output);
    QRect pictureRect() const;
    // Draws frame_ at width x height into pixels; false, and frame_ gone, when the frame does not
    // hold a whole picture.
    bool drawFrame(uint32_t* pixels, int width, int height, int stridePixels);
    // Where the picture can be written straight into the painter's own image, or null.
    static uint32_t* pixelsInDevice(QPainter& painter, const QRect& target, int& stridePixels);

    void hand(std::shared_ptr<const VideoFrame> frame);  // any thread
    void takeNewest();                                   // GUI thread

    // Shared with the producing threads.
    std::mutex mutex_;
    std::shared_ptr<const VideoFrame> pending_;  // the newest frame or null (clear), not yet taken
    bool requested_ = false;                     // a request is queued; it will take pending_

    // GUI thread only.
    // What is on screen; null: black. A lent frame is held until the next one replaces it, so a
    // moved slider redraws the picture standing still.
    std::shared_ptr<const VideoFrame> frame_;
    QImage image_;               // frame_ at its own size, made only when asked for
    bool imageCurrent_ = false;  // image_ shows frame_ with the current values
    bool pictureShown_ = false;  // a frame has come since the widget was made
    FrameRenderer renderer_;
    QImage scaled_;  // the picture, for devices the renderer cannot write into
    bool keepAspectRatio_ = false;
    std::function<void(QPainter&, const QRect&)> overlay_;
    std::unique_ptr<VideoOutput> output_;  // null: to be chosen
};

}  // namespace efir
