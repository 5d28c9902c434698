#include "platform/ui/ScreenSaver.h"

#include "platform/system/BackgroundCall.h"
#include "platform/system/Process.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <system_error>

namespace kavro {

namespace {

    const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

    // Starts "xdg-screensaver reset" away from the interface thread, which waits for it to end:
    // starting a program waits for the child to run, and on a busy machine that took the
    // interface thread, and the pen's ink with it, 50 to 100 ms every few seconds. One at a time:
    // while one runs, a new request is already answered.
    bool ResetScreenSaverAside()
    {
        // Lives as long as the process: a reset still running at exit ends on its own.
        static auto* reset = new CBackgroundCall<bool>(nullptr);
        if (reset->IsWorking())
            return true;
        try {
            reset->Start(
                [](const CHelperCancel&) {
                    auto child = CProcess::StartSearched("xdg-screensaver", { "reset" });
                    return child && child->Wait(-1).has_value();
                },
                [](bool) {});
        } catch (const std::system_error&) {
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
    if (!m_bus.isConnected())
        return fallback && fallback();
    // Only a saver that runs is ended: activity reported otherwise would keep it from starting.
    // Nothing here waits for the bus: the interface thread calls this while the pen draws. A
    // saver that is not there answers with an error, and then the fallback runs; the call never
    // starts one that the bus could start on demand, as asking whether it is there did not.
    QDBusMessage getActive = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetActive"));
    getActive.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(getActive));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, [bus = m_bus, fallback = fallback](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<bool> active = *call;
            if (active.isError()) {
                // Bus brokers differ in which of the two they answer for a name nobody owns.
                const QString error = active.error().name();
                if ((error == u"org.freedesktop.DBus.Error.NameHasNoOwner"
                        || error == u"org.freedesktop.DBus.Error.ServiceUnknown")
                    && fallback)
                    fallback();
            } else if (active.value()) {
                bus.call(
                    QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("SimulateUserActivity")),
                    QDBus::NoBlock);
            }
            call->deleteLater();
        });
    return true;
}

} // namespace kavro
