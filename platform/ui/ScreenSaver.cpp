#include "platform/ui/ScreenSaver.h"

#include "platform/system/BackgroundCall.h"
#include "platform/system/Process.h"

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

    constexpr const char* kResetProgram = "xdg-screensaver";

} // namespace

struct CScreenSaverCloser::SFallbackState {
    std::function<void(const QString&)> unavailable;
    bool told = false;
    std::atomic<bool> running { false }; // a reset program runs for this closer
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

    // Starts "xdg-screensaver reset" away from the interface thread, which waits for it to end:
    // starting a program waits for the child to run, and on a busy machine that took the
    // interface thread, and the pen's ink with it, 50 to 100 ms every few seconds. One at a time:
    // while one runs, a new request is already answered. Its failure tells nobody: without the
    // service nothing shows that a saver runs, and a desktop that has none fails the reset too.
    bool ResetScreenSaverAside(std::shared_ptr<CScreenSaverCloser::SFallbackState> state)
    {
        if (state->running.exchange(true))
            return true;
        try {
            CBackgroundThreads::Run([state] {
                if (auto child = CProcess::StartSearched(kResetProgram, { "reset" }))
                    child->Wait(-1);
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
    fallback = [state = m_state] { return ResetScreenSaverAside(state); };
}

CScreenSaverCloser::~CScreenSaverCloser() { m_state->unavailable = nullptr; }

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
