#include "platform/ui/ScreenSaver.h"

#include "platform/system/BackgroundCall.h"
#include "platform/ui/X11ScreenSaver.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <atomic>
#include <system_error>

namespace kavro {

namespace {

    const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

} // namespace

struct CScreenSaverCloser::SFallbackState {
    std::function<void(const QString&)> unavailable;
    bool told = false;
    std::atomic<bool> running { false }; // the X server is being asked for this closer
};

namespace {

    // Tells the owner, once, why a saver that runs was not ended.
    void ReportUnavailable(CScreenSaverCloser::SFallbackState& state, const QString& why)
    {
        if (state.told || !state.unavailable)
            return;
        state.told = true;
        state.unavailable(why);
    }

    // Asks the X server away from the interface thread, which never waits for a server that is
    // slow to answer (a remote display). One at a time: while one asks, a new request is already
    // answered. No program is started: a program per stroke cost the interface thread, and the
    // pen's ink with it, 50 to 100 ms each on a busy machine, and "xdg-screensaver reset" printed
    // its errors on every stroke where its tools were missing. Where no saver runs, or there is
    // no X server (Wayland without the service), nothing is done and nobody is told.
    bool EndX11SaverAside(std::shared_ptr<CScreenSaverCloser::SFallbackState> state)
    {
        if (state->running.exchange(true))
            return true;
        try {
            CBackgroundThreads::Run([state] {
                EndX11ScreenSaver();
                state->running = false;
            });
        } catch (const std::system_error&) {
            state->running = false;
            return false;
        }
        return true;
    }

    // Reports activity to a saver the service says runs; only its refusal is told, the one case
    // where a saver is known to stay up. A saver that locks the screen is ended into its lock,
    // which the person answers.
    void EndActiveSaver(QDBusConnection bus, std::shared_ptr<CScreenSaverCloser::SFallbackState> state)
    {
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("SimulateUserActivity"))));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [state](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<> reply = *call;
            if (const QDBusError error = reply.error(); error.isValid())
                ReportUnavailable(*state, error.message().isEmpty() ? error.name() : error.message());
            call->deleteLater();
        });
    }

} // namespace

CScreenSaverCloser::CScreenSaverCloser(QDBusConnection bus)
    : m_bus(std::move(bus))
    , m_state(std::make_shared<SFallbackState>())
{
    fallback = [state = m_state] { return EndX11SaverAside(state); };
}

CScreenSaverCloser::~CScreenSaverCloser() { m_state->unavailable = nullptr; }

bool CScreenSaverCloser::IsFallbackRunning() const { return m_state->running; }

void CScreenSaverCloser::SetUnavailableHandler(std::function<void(const QString& why)> handler)
{
    m_state->unavailable = std::move(handler);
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
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
        [bus = m_bus, fallback = fallback, state = m_state](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<bool> active = *call;
            if (active.isError()) {
                // Bus brokers differ in which of the two they answer for a name nobody owns.
                const QString error = active.error().name();
                if ((error == u"org.freedesktop.DBus.Error.NameHasNoOwner"
                        || error == u"org.freedesktop.DBus.Error.ServiceUnknown")
                    && fallback)
                    fallback();
            } else if (active.value()) {
                EndActiveSaver(bus, state);
            }
            call->deleteLater();
        });
    return true;
}

} // namespace kavro
