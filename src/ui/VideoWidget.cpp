#include "ui/VideoWidget.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>

#include "ui/GuiThread.h"

namespace efir {

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel, black or picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // A window of its own, which Qt does not clear, so that the pictures can go straight to
        // it when its pixels fit ours.
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_NoSystemBackground);
    }
}

QPaintEngine* VideoWidget::paintEngine() const {
    return output_ && output_->paintsOnScreen() ? nullptr : QWidget::paintEngine();
}

bool VideoWidget::event(QEvent* event) {
    // Shown, a new native window (the full-screen or desktop window took the widget) or another
    // screen: the output is chosen again, before Qt decides how to paint the widget.
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::ScreenChangeInternal ||
        event->type() == QEvent::Show)
        useOutput(isVisible() ? chooseVideoOutput(*this) : nullptr);
    return QWidget::event(event);
}

void VideoWidget::useOutput(std::unique_ptr<VideoOutput> output) {
    output_ = std::move(output);
    setAttribute(Qt::WA_PaintOnScreen, output_ && output_->paintsOnScreen());
}

void VideoWidget::setOverlay(std::function<void(QPainter&, const QRect&)> paint) {
    overlay_ = std::move(paint);
    update();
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
    if (frame_ && !pictureShown_) {
        pictureShown_ = true;
        emit firstPicture();
    }
}

void VideoWidget::setColorValues(const ColorValues& values) {
    if (values == renderer_.colorValues()) return;
    renderer_.setColorValues(values);
    imageCurrent_ = false;
    update();
}

void VideoWidget::setDeinterlace(Deinterlace mode) {
    // On the GUI thread, so a change of mode shows on the frame already on screen.
    if (mode == renderer_.deinterlaceMode()) return;
    renderer_.setDeinterlace(mode);
    imageCurrent_ = false;
    update();
}

void VideoWidget::setKeepAspectRatio(bool keep) {
    if (keep == keepAspectRatio_) return;
    keepAspectRatio_ = keep;
    update();
}

bool VideoWidget::drawFrame(uint32_t* pixels, int width, int height, int stridePixels) {
    const auto held = frame_->hold();
    if (renderer_.render(*frame_, pixels, width, height, stridePixels)) return true;
    // A frame that does not hold a whole picture shows as black.
    frame_.reset();
    return false;
}

QImage VideoWidget::picture() {
    if (frame_ && !imageCurrent_) {
        // A copy of its own: the screenshot outlives the frame, which may be lent.
        image_ = QImage(frame_->width, frame_->height, QImage::Format_RGB32);
        if (image_.isNull() ||
            !drawFrame(reinterpret_cast<uint32_t*>(image_.bits()), image_.width(), image_.height(),
                       static_cast<int>(image_.bytesPerLine() / 4)))
            frame_.reset();
        imageCurrent_ = true;
    }
    return frame_ ? image_ : QImage();
}

void VideoWidget::paintEvent(QPaintEvent*) {
    // grab() and render() redirect the painting into their own image: Qt paints that.
    if (redirected(nullptr) != nullptr) {
        QPainter painter(this);
        paint(painter);
        return;
    }
    if (!output_) useOutput(std::make_unique<QtPainterOutput>());
    const auto draw = [this](QPainter& painter) { paint(painter); };
    if (output_->show(*this, draw)) return;
    // This X server cannot take our pictures (a remote server, say): Qt paints the widget.
    useOutput(std::make_unique<QtPainterOutput>());
    update();
}

void VideoWidget::paint(QPainter& painter) {
    paintPicture(painter);
    if (overlay_) overlay_(painter, rect());
}

void VideoWidget::paintPicture(QPainter& painter) {
    const QRect target = frame_ ? pictureRect() : rect();
    if (target != rect() || !frame_) painter.fillRect(rect(), Qt::black);
    if (!frame_ || target.isEmpty()) return;
    // Straight into the window's own pixels where the painter allows it: the picture is written
    // once, in one pass from the frame.
    int stride = 0;
    if (uint32_t* pixels = pixelsInDevice(painter, target, stride)) {
        if (!drawFrame(pixels, target.width(), target.height(), stride))
            painter.fillRect(rect(), Qt::black);
        return;
    }
    if (scaled_.size() != target.size()) scaled_ = QImage(target.size(), QImage::Format_RGB32);
    if (!drawFrame(reinterpret_cast<uint32_t*>(scaled_.bits()), target.width(), target.height(),
                   static_cast<int>(scaled_.bytesPerLine() / 4))) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(target.topLeft(), scaled_);
}

QRect VideoWidget::pictureRect() const {
    if (!keepAspectRatio_ || frame_->displayAspect <= 0 || height() <= 0) return rect();
    const double aspect = frame_->displayAspect;
    if (width() > aspect * height()) {
        const int w = qRound(aspect * height());
        return QRect((width() - w) / 2, 0, w, height());
    }
    const int h = qRound(width() / aspect);
    return QRect(0, (height() - h) / 2, width(), h);
}

uint32_t* VideoWidget::pixelsInDevice(QPainter& painter, const QRect& target, int& stridePixels) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping()) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    // Pixels 0xFFRRGGBB mean the same in these three; a shared image must not be detached under
    // the painter.
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        !image->isDetached())
        return nullptr;
    const QTransform transform = painter.deviceTransform();
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    if (transform.type() > QTransform::TxTranslate || transform.dx() != offset.x() ||
        transform.dy() != offset.y())
        return nullptr;
    // The whole picture must be ours to write: inside the image and inside the area being painted.
    const QRect inDevice = target.translated(offset);
    const QRegion clip = engine->systemClip();
    if (!image->rect().contains(inDevice) ||
        (!clip.isEmpty() && !(QRegion(inDevice) - clip).isEmpty()))
        return nullptr;
    stridePixels = static_cast<int>(image->bytesPerLine() / 4);
    return reinterpret_cast<uint32_t*>(image->bits() + inDevice.y() * image->bytesPerLine()) +
           inDevice.x();
}

void VideoWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    event->accept();
}

}  // namespace efir
