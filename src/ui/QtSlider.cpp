#include "ui/QtSlider.h"

namespace efir {

QtSlider::QtSlider(QSlider& slider, std::function<void()> onChange) : slider_(slider) {
    QObject::connect(&slider_, &QSlider::valueChanged, [this, onChange = std::move(onChange)] {
        if (attached_) onChange();
    });
}

}  // namespace efir
