#pragma once
// A line of text over the video for a moment, in a translucent box at its top left. The video
// widget draws it over its picture, so it goes along into the full-screen and desktop windows
// and shows over a picture that is put to the screen without Qt's painting.

#include <QObject>
#include <QString>
#include <QTimer>

class QPainter;
class QRect;

namespace efir {

class VideoWidget;

class OnScreenText : public QObject {
    Q_OBJECT
  public:
    explicit OnScreenText(VideoWidget& video);

    // Replaces what is showing and starts the time again.
    void showText(const QString& text, int milliseconds = 2000);
    QString text() const { return text_; }
    bool isShown() const { return !text_.isEmpty(); }

    // Over a video of that size.
    void paint(QPainter& painter, const QRect& video) const;

  private:
    VideoWidget& video_;
    QString text_;
    QTimer timer_;
};

}  // namespace efir
