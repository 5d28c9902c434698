#pragma once
// CScreenSaverCloser: ends a running screen saver, so the program's window shows again when the
// board is used. It asks the desktop's screen-saver service (org.freedesktop.ScreenSaver on the
// session bus) whether the saver is active and, when it is, reports user activity, which ends it;
// no call waits for its answer. When the bus answers that the service is not there, or there is no
// session bus, it asks the X server on a thread of its own whether its saver runs or its monitor
// sleeps, and ends that (X11ScreenSaver); no program is started, and where nothing runs nothing is
// said. When the service says its saver runs and refuses to end it, the owner is told once, so it
// can say the saver stays up.

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>

namespace kavro {

class CScreenSaverCloser {
public:
    explicit CScreenSaverCloser(QDBusConnection bus = QDBusConnection::sessionBus());
    // A fallback still running tells nobody once its closer is gone.
    ~CScreenSaverCloser();

    // True when the bus was asked (its answer decides between the service and the fallback, which
    // then runs from the thread's event loop); without a bus, whether the fallback started.
    bool CloseScreenSaver();

    // The fallback; by default asks the X server aside and says whether it could.
    std::function<bool()> fallback;

    // Whether the default fallback is asking the X server now (on its own thread).
    bool IsFallbackRunning() const;

    // Called once, from the event loop, with why the service's running saver was not ended.
    void SetUnavailableHandler(std::function<void(const QString& why)> handler);

    struct SFallbackState;

private:
    QDBusConnection m_bus;
    std::shared_ptr<SFallbackState> m_state;
};

} // namespace kavro
