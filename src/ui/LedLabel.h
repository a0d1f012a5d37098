#pragma once
// An LED-segment label: each character of the caption drawn as a seven-segment cell, a blank
// as an unlit cell, the point as a dot.

#include <QString>
#include <QWidget>

namespace efir {

class LedLabel : public QWidget {
    Q_OBJECT
  public:
    explicit LedLabel(QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString caption_ = "106.60";
};

}  // namespace efir
