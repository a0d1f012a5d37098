/*
 * Answers the desktop's media controls. Properties with state behind them are worked out from
 * MediaActions at each read, so nothing is cached here, and calls that act go back to
 * MediaActions, which may hold them until a nested message loop has ended. A call can thus return
 * before its command has run. The page decides what a track is: a channel, a frequency or a file.
 */
#include "ui/MprisAdaptors.h"

#include <QHash>

#include "platform/GraphComponent.h"
#include "state/Views.h"
#include "ui/MediaActions.h"

namespace efir {

MprisRootAdaptor::MprisRootAdaptor(QObject* object, MediaActions& actions,
                                   std::function<void()> quit, std::function<void()> raise)
    : QDBusAbstractAdaptor(object),
      actions_(actions),
      quit_(std::move(quit)),
      raise_(std::move(raise)) {}

bool MprisRootAdaptor::fullscreen() const {
    return actions_.fullScreen();
}

void MprisRootAdaptor::setFullscreen(bool on) {
    actions_.setFullScreen(on);
}

void MprisRootAdaptor::Quit() {
    actions_.runWhenFree(quit_);
}

void MprisRootAdaptor::Raise() {
    actions_.runWhenFree(raise_);
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* object, MediaActions& actions)
    : QDBusAbstractAdaptor(object), actions_(actions) {
    // Signal to signal: a client hears Seeked once MediaActions reports where the seek landed, not
    // when its call comes in.
    connect(&actions, &MediaActions::seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::playbackStatus() const {
    return playbackStatusName(actions_.status());
}

// Follows the page's current number: channel 5 on the TV page gives /io/github/efir/tv/5. A file
// goes in as the hash of its path, since dots and spaces may not stand in an object path.
// SetPosition compares a client's id with this one, so a change of form here changes what it
// accepts.
QDBusObjectPath MprisPlayerAdaptor::trackId() const {
    const AppState& state = actions_.context().state;
    switch (actions_.page()) {
        case TuneModeTV:
            return QDBusObjectPath(QString("/io/github/efir/tv/%1").arg(state.CurrentChannel));
        case TuneModeRadio:
            return QDBusObjectPath(QString("/io/github/efir/radio/%1").arg(state.CurrentFrequency));
        default: {
            const std::string& file = actions_.graph().file();
            if (file.empty()) return QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack");
            return QDBusObjectPath(
                QString("/io/github/efir/play/%1").arg(qHash(QString::fromStdString(file))));
        }
    }
}

// The id goes in as an object path, not a string, as MPRIS wants it. The length is left out, not
// set to zero, when it is unknown or the page is not Play.
QVariantMap MprisPlayerAdaptor::metadata() const {
    QVariantMap map;
    map["mpris:trackid"] = QVariant::fromValue(trackId());
    map["xesam:title"] = QString::fromStdString(actions_.title());
    if (actions_.page() == TuneModePlay)
        if (const auto length = playLength(actions_.graph()))
            map["mpris:length"] = qlonglong(*length);
    return map;
}

// Reads 0.0 when the mixer gives no master volume.
double MprisPlayerAdaptor::volume() const {
    return masterVolume(actions_.context().Mix1).value_or(0.0);
}

void MprisPlayerAdaptor::setVolume(double volume) {
    actions_.setVolume(volume);
}

// In microseconds; 0 off the Play page or when the graph gives no position.
qlonglong MprisPlayerAdaptor::position() const {
    if (actions_.page() != TuneModePlay) return 0;
    return playPosition(actions_.graph()).value_or(0);
}

bool MprisPlayerAdaptor::canGoNext() const {
    return pageAbilities(actions_.page(), actions_.stationsStored()).canGoNext;
}

bool MprisPlayerAdaptor::canGoPrevious() const {
    return pageAbilities(actions_.page(), actions_.stationsStored()).canGoPrevious;
}

bool MprisPlayerAdaptor::canSeek() const {
    return pageAbilities(actions_.page(), actions_.stationsStored()).canSeek;
}

void MprisPlayerAdaptor::Next() {
    actions_.command(MediaCommand::Next, CommandFrom::Bus);
}
void MprisPlayerAdaptor::Previous() {
    actions_.command(MediaCommand::Previous, CommandFrom::Bus);
}
void MprisPlayerAdaptor::Pause() {
    actions_.command(MediaCommand::Pause, CommandFrom::Bus);
}
void MprisPlayerAdaptor::PlayPause() {
    actions_.command(MediaCommand::PlayPause, CommandFrom::Bus);
}
void MprisPlayerAdaptor::Stop() {
    actions_.command(MediaCommand::Stop, CommandFrom::Bus);
}
void MprisPlayerAdaptor::Play() {
    actions_.command(MediaCommand::Play, CommandFrom::Bus);
}

// Off the Play page the call is dropped and the caller gets no error.
void MprisPlayerAdaptor::Seek(qlonglong offset) {
    if (actions_.page() == TuneModePlay) actions_.seek(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    // A position for another track than the one playing is stale and ignored.
    if (actions_.page() == TuneModePlay && track == trackId()) actions_.setPosition(position);
}

}  // namespace efir
