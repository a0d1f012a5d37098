#include "ui/VideoOutput.h"

#include <QGuiApplication>

#include "ui/XVideoOutput.h"

namespace efir {

bool QtPainterOutput::show(QWidget& widget, const std::function<void(QPainter&)>& paint) {
    QPainter painter(&widget);
    paint(painter);
    return true;
}

std::unique_ptr<VideoOutput> chooseVideoOutput(QWidget& widget) {
    // Scaled screens are left to Qt, which knows their device pixels.
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        widget.devicePixelRatioF() == 1.0)
        if (std::unique_ptr<XVideoOutput> x =
                XVideoOutput::open(static_cast<uint32_t>(widget.winId())))
            return x;
    return std::make_unique<QtPainterOutput>();
}

}  // namespace efir
