#include "ui/QtSlider.h"

#include <QProxyStyle>

namespace efir {

namespace {

// Qt's styles page a slider by a step when its track is clicked; these jump to the click
// and can be dragged on from there.
class TrackClickStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        const int value = QProxyStyle::styleHint(hint, option, widget, returnData);
        return hint == SH_Slider_AbsoluteSetButtons ? value | Qt::LeftButton : value;
    }
};

}  // namespace

QtSlider::QtSlider(QSlider& slider, std::function<void()> onChange) : slider_(slider) {
    auto* style = new TrackClickStyle;
    style->setParent(&slider_);  // the widget does not own a style it is given
    slider_.setStyle(style);
    QObject::connect(&slider_, &QSlider::valueChanged, [this, onChange = std::move(onChange)] {
        if (attached_) onChange();
    });
}

}  // namespace efir
