#pragma once
// A line of text over the video for a moment, in a translucent box at its top left, and the
// recording's line in red in a box of the same kind at its top right for as long as it is
// set. The video widget draws them over its picture, so they go along into the full-screen and
// desktop windows and show over a picture that is put to the screen without Qt's painting.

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
    // Empty: none.
    void setRecordingLine(const QString& line);
    QString recordingLine() const { return recording_; }

    // Over a video of that size.
    void paint(QPainter& painter, const QRect& video) const;

  private:
    void paintBox(QPainter& painter, const QRect& video, const QString& text, const QColor& color,
                  bool right) const;

    VideoWidget& video_;
    QString text_;
    QString recording_;
    QTimer timer_;
};

}  // namespace efir
