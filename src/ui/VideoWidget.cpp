#include "ui/VideoWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "controls/Deinterlacer.h"
#include "ui/GuiThread.h"

namespace efir {

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel, black or picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoWidget::present(std::shared_ptr<const VideoFrame> frame) {
    hand(std::move(frame));
}

void VideoWidget::clear() {
    hand(nullptr);
}

void VideoWidget::hand(std::shared_ptr<const VideoFrame> frame) {
    bool request = false;
    {
        std::lock_guard lock(mutex_);
        // The frame it replaces is released after the lock, not under it.
        std::swap(pending_, frame);
        request = !requested_;
        requested_ = true;
    }
    // The widget may be gone before the request runs.
    if (request)
        postToGuiThread([widget = QPointer<VideoWidget>(this)] {
            if (widget) widget->takeNewest();
        });
}

void VideoWidget::takeNewest() {
    std::shared_ptr<const VideoFrame> frame;
    {
        std::lock_guard lock(mutex_);
        requested_ = false;
        frame = std::move(pending_);
    }
    frame_ = std::move(frame);
    imageCurrent_ = false;
    update();
}

void VideoWidget::setColorValues(const ColorValues& values) {
    if (values == converter_.colorValues()) return;
    converter_.setColorValues(values);
    imageCurrent_ = false;
    update();
}

void VideoWidget::setDeinterlace(Deinterlace mode) {
    if (mode == deinterlace_) return;
    deinterlace_ = mode;
    imageCurrent_ = false;
    update();
}

void VideoWidget::setKeepAspectRatio(bool keep) {
    if (keep == keepAspectRatio_) return;
    keepAspectRatio_ = keep;
    update();
}

void VideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (frame_ && !imageCurrent_) {
        if (image_.size() != QSize(frame_->width, frame_->height))
            image_ = QImage(frame_->width, frame_->height, QImage::Format_RGB32);
        // On the GUI thread, so a change of mode shows on the frame already on screen.
        const VideoFrame& shown =
            deinterlace(*frame_, deinterlace_, deinterlaced_) ? deinterlaced_ : *frame_;
        const bool converted = !image_.isNull() &&
                               converter_.convert(shown, reinterpret_cast<uint32_t*>(image_.bits()),
                                                  static_cast<int>(image_.bytesPerLine() / 4));
        // A frame that does not hold a whole picture shows as black.
        if (!converted) frame_.reset();
        imageCurrent_ = true;
    }
    if (!frame_) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    QRect target = rect();
    if (keepAspectRatio_ && frame_->displayAspect > 0 && height() > 0) {
        const double aspect = frame_->displayAspect;
        if (width() > aspect * height()) {
            const int w = qRound(aspect * height());
            target = QRect((width() - w) / 2, 0, w, height());
        } else {
            const int h = qRound(width() / aspect);
            target = QRect(0, (height() - h) / 2, width(), h);
        }
        painter.fillRect(rect(), Qt::black);
    }
    // Pixels kept sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image_);
}

void VideoWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    event->accept();
}

}  // namespace efir
