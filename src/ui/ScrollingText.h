#pragma once
// One line of text; a text wider than the line scrolls through it from right to left, over
// and over, a pixel at a time.

#include <QString>
#include <QTimer>
#include <QWidget>

namespace efir {

class ScrollingText : public QWidget {
    Q_OBJECT
  public:
    explicit ScrollingText(QWidget* parent = nullptr);
    // Starts from the beginning; an empty text shows nothing.
    void setText(const QString& text);
    QString text() const { return text_; }
    // Whether the text is wider than the line and moves.
    bool scrolling() const { return timer_.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void restart();

    static constexpr int kGap = 24;  // pixels between the end of the text and its next start
    QString text_;
    int offset_ = 0;  // pixels scrolled
    QTimer timer_;
};

}  // namespace efir
