#include "platform/ui/ScreenSaver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>

namespace kavro {

namespace {

    const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

} // namespace

CScreenSaverCloser::CScreenSaverCloser(QDBusConnection bus)
    : fallback([] { return QProcess::startDetached(QStringLiteral("xdg-screensaver"), { QStringLiteral("reset") }); })
    , m_bus(std::move(bus))
{
}

bool CScreenSaverCloser::CloseScreenSaver()
{
    QDBusConnectionInterface* bus = m_bus.isConnected() ? m_bus.interface() : nullptr;
    if (!bus || !bus->isServiceRegistered(kService).value())
        return fallback && fallback();
    // Only a saver that runs is ended: activity reported otherwise would keep it from starting.
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetActive"))));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [bus = m_bus](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<bool> active = *call;
        if (!active.isError() && active.value())
            bus.call(QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("SimulateUserActivity")),
                QDBus::NoBlock);
        call->deleteLater();
    });
    return true;
}

} // namespace kavro
