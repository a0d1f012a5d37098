#pragma once
// The application's style with a combo box's drop-down arrow narrower by a few pixels, which
// the edit field gains: a small combo box then has room for its text.

#include <QProxyStyle>

namespace efir {

class ComboArrowStyle : public QProxyStyle {
  public:
    explicit ComboArrowStyle(int narrowing) : narrowing_(narrowing) {}
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override;

  private:
    int narrowing_;
};

}  // namespace efir
