#pragma once
// A line of text over the video for a moment, in a translucent box at its top left. A child of
// the video widget, so it goes along into the full-screen and desktop windows.

#include <QString>
#include <QTimer>
#include <QWidget>

namespace efir {

class OnScreenText : public QWidget {
    Q_OBJECT
  public:
    explicit OnScreenText(QWidget* video);

    // Replaces what is showing and starts the time again.
    void showText(const QString& text, int milliseconds = 2000);
    QString text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fit();

    QString text_;
    QString shown_;  // text_ shortened to the video's width
    QTimer timer_;
};

}  // namespace efir
