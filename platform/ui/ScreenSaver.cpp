#include "platform/ui/ScreenSaver.h"

#include "platform/system/Process.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <atomic>
#include <system_error>
#include <thread>

namespace kavro {

namespace {

    const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

    // Starts "xdg-screensaver reset" on a thread of its own, which waits for it to end: starting a
    // program waits for the child to run, and on a busy machine that took the interface thread,
    // and the pen's ink with it, 50 to 100 ms every few seconds. One at a time: while one runs, a
    // new request is already answered.
    bool ResetScreenSaverAside()
    {
        static std::atomic<bool> running { false };
        if (running.exchange(true))
            return true;
        try {
            std::thread([] {
                if (auto child = CProcess::StartSearched("xdg-screensaver", { "reset" }))
                    child->Wait(-1);
                running = false;
            }).detach();
        } catch (const std::system_error&) {
            running = false;
            return false;
        }
        return true;
    }

} // namespace

CScreenSaverCloser::CScreenSaverCloser(QDBusConnection bus)
    : fallback(ResetScreenSaverAside)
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
