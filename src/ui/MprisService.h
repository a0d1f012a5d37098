#pragma once
// efir on the session bus as an MPRIS 2 player, so the desktop's media controls, its media keys
// and playerctl drive it. Only where a session bus is there: efir never starts one, and says
// nothing when there is none.

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace efir {

class MediaActions;
class MprisPlayerAdaptor;
class MprisRootAdaptor;

class MprisService : public QObject {
    Q_OBJECT
  public:
    // quit: the close a signal asks for; raise: the windows to the front.
    MprisService(MediaActions& actions, std::function<void()> quit, std::function<void()> raise);
    ~MprisService() override;

    // The session bus's address from the environment: DBUS_SESSION_BUS_ADDRESS, else
    // $XDG_RUNTIME_DIR/bus when it exists; none without.
    static std::optional<QString> sessionBusAddress();
    // Puts the object on the bus, then takes the name (org.mpris.MediaPlayer2.efir, or with
    // .instance<pid> when another program holds it). false without a bus.
    bool registerOnBus();

  private:
    // Reports what changed since the last look, as PropertiesChanged.
    void publishChanges();

    MediaActions& actions_;
    MprisRootAdaptor* root_;
    MprisPlayerAdaptor* player_;
    std::optional<QDBusConnection> bus_;
    QVariantMap rootShown_;
    QVariantMap playerShown_;
    QTimer watch_;
};

}  // namespace efir
