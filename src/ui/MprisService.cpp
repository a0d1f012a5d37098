#include "ui/MprisService.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMetaProperty>
#include <QUrl>

#include "ui/MediaActions.h"
#include "ui/MprisAdaptors.h"

namespace efir {

namespace {

const QString kObjectPath = "/org/mpris/MediaPlayer2";
const QString kServiceName = "org.mpris.MediaPlayer2.efir";
const QString kConnectionName = "efir-session";

// Every readable property but Position, which a player never signals.
QVariantMap readProperties(const QObject& adaptor) {
    QVariantMap values;
    const QMetaObject* meta = adaptor.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (QString(property.name()) != "Position")
            values[property.name()] = property.read(&adaptor);
    }
    return values;
}

QVariantMap changedSince(const QVariantMap& before, const QVariantMap& now) {
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (before.value(it.key()) != it.value()) changed[it.key()] = it.value();
    return changed;
}

}  // namespace

MprisService::MprisService(MediaActions& actions, std::function<void()> quit,
                           std::function<void()> raise)
    : QObject(&actions), actions_(actions) {
    root_ = new MprisRootAdaptor(this, actions, std::move(quit), std::move(raise));
    player_ = new MprisPlayerAdaptor(this, actions);
    // The volume from another program, a tune with the wheel, a page change, a file's end: all
    // show here within a fifth of a second; a call's own changes at once.
    watch_.setInterval(200);
    connect(&watch_, &QTimer::timeout, this, [this] { publishChanges(); });
    connect(&actions, &MediaActions::ran, this, [this] { publishChanges(); });
}

MprisService::~MprisService() {
    if (bus_) QDBusConnection::disconnectFromBus(kConnectionName);
}

std::optional<QString> MprisService::sessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return std::nullopt;
    const QString socket = runtime + "/bus";
    if (!QFileInfo::exists(socket)) return std::nullopt;
    // A D-Bus address escapes what is not plain in a path as %XX, as a URL does.
    return "unix:path=" + QString::fromLatin1(QUrl::toPercentEncoding(socket, "/-_.~"));
}

bool MprisService::registerOnBus() {
    const auto address = sessionBusAddress();
    if (!address) return false;
    QDBusConnection bus = QDBusConnection::connectToBus(*address, kConnectionName);
    if (!bus.isConnected()) return false;
    // The object first, so whoever sees the name appear finds it there.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return false;
    if (!bus.registerService(kServiceName) &&
        !bus.registerService(kServiceName + ".instance" + QString::number(getpid()))) {
        bus.unregisterObject(kObjectPath);
        return false;
    }
    bus_ = bus;
    rootShown_ = readProperties(*root_);
    playerShown_ = readProperties(*player_);
    watch_.start();
    return true;
}

void MprisService::publishChanges() {
    if (!bus_) return;
    const auto publish = [this](const QObject& adaptor, QVariantMap& shown, const char* name) {
        QVariantMap now = readProperties(adaptor);
        const QVariantMap changed = changedSince(shown, now);
        shown = std::move(now);
        if (changed.isEmpty()) return;
        QDBusMessage signal = QDBusMessage::createSignal(
            kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << QString(name) << changed << QStringList();
        bus_->send(signal);
    };
    publish(*root_, rootShown_, "org.mpris.MediaPlayer2");
    publish(*player_, playerShown_, "org.mpris.MediaPlayer2.Player");
}

}  // namespace efir
