#pragma once
// The media commands as the running program carries them out: from the keyboard's media keys
// and a remote's channel keys in every efir window, and from the desktop's media controls
// (MPRIS). A command that comes while a nested message loop runs (the scan, a box, the Open
// dialog) waits until that loop has ended, as a close does.

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

#include "app/MediaControls.h"
#include "state/Context.h"

class QKeyEvent;

namespace efir {

class GraphComponent;
class TForm1;
class TForm2;

class MediaActions : public QObject {
    Q_OBJECT
  public:
    MediaActions(Context& ctx, GraphComponent& graph, TForm1& video, TForm2& panel);

    // Each runs now, or once the nested loop running now has ended.
    void command(MediaCommand command, CommandFrom from);
    void setVolume(double volume);
    void setFullScreen(bool on);
    // Seeks by offset microseconds, or to the position; Seeked reports where it landed.
    void seek(int64_t offset);
    void setPosition(int64_t position);
    // Any task of the caller's, on the same terms.
    void runWhenFree(std::function<void()> task);

    // What the bus reads.
    int page() const;
    bool fullScreen() const;
    PlaybackStatus status() const;
    std::string title() const;
    GraphComponent& graph() { return graph_; }
    Context& context() { return ctx_; }
    bool stationsStored() const;

  signals:
    // After every command that has run, so the bus reports what changed at once.
    void ran();
    void seeked(qlonglong position);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The key's command; false for a key that is not a media key.
    bool handleKey(const QKeyEvent& key);
    void runQueued();

    Context& ctx_;
    GraphComponent& graph_;
    TForm1& video_;
    TForm2& panel_;
    std::deque<std::function<void()>> queue_;
    QTimer retry_;
};

}  // namespace efir
