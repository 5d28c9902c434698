/*
 * Hands the window's place to the store callback once a run of changes has settled: each move,
 * resize or state change restarts a single-shot timer, whose timeout calls StoreNow.
 */
#include "capture/frame/WindowPlaceKeeper.h"

#include <QEvent>
#include <QWidget>

CWindowPlaceKeeper::CWindowPlaceKeeper(QWidget* window, Store store)
    : m_window(window)
    , m_store(std::move(store))
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] { StoreNow(); });
    if (m_window)
        m_window->installEventFilter(this);
}

void CWindowPlaceKeeper::StoreNow()
{
    // A direct call also cancels the pending timeout, which would store the place again.
    m_quiet.stop();
    if (!m_window || !m_store || m_window->isFullScreen() || m_window->isMinimized())
        return;
    // While maximised, geometry() would give the maximised rectangle.
    const QRect normal = m_window->normalGeometry().isValid() ? m_window->normalGeometry() : m_window->geometry();
    m_store(normal, m_window->isMaximized());
}

bool CWindowPlaceKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_window->isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize
            || event->type() == QEvent::WindowStateChange))
        m_quiet.start();
    return false;
}
