#pragma once
// A QSlider as the logic sees a slider: it clamps and reports a change only when the position
// changes; the change handler can be detached while the logic moves it.

#include <QSlider>
#include <functional>

#include "state/Views.h"

namespace efir {

class QtSlider : public Slider {
  public:
    QtSlider(QSlider& slider, std::function<void()> onChange);
    int32_t position() const override { return slider_.value(); }
    void setPosition(int32_t position) override { slider_.setValue(position); }
    int32_t minimum() const override { return slider_.minimum(); }
    int32_t maximum() const override { return slider_.maximum(); }
    void setMaximum(int32_t maximum) override { slider_.setMaximum(maximum); }
    void setChangeHandlerAttached(bool attached) override { attached_ = attached; }

  private:
    QSlider& slider_;
    bool attached_ = true;
};

}  // namespace efir
