/*
 * Converts a bar's place between settings text and screen coordinates, and chooses a visible spot
 * for it. Nothing is kept between calls: the caller passes in the monitor rectangles, which
 * Monitors() collects, and the two place functions parse the stored text, test it with MonitorOf
 * and fall back to a default. KeptOnMonitor then shifts a sized rectangle back inside its monitor.
 */
#include "capture/frame/BarPlace.h"

#include "platform/ui/StoredPlace.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

std::optional<QPoint> CBarPlace::Parse(const QString& stored)
{
    // Any run of blanks, of any kind, parts the two numbers.
    int xy[2] = {};
    if (!CStoredPlace::ReadNumbers(stored.simplified(), u' ', CStoredPlace::EBlanks::Before, xy))
        return std::nullopt;
    return QPoint(xy[0], xy[1]);
}

QString CBarPlace::Format(QPoint place) { return QStringLiteral("%1 %2").arg(place.x()).arg(place.y()); }

std::vector<QRect> CBarPlace::Monitors()
{
    std::vector<QRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back(screen->geometry());
    return monitors;
}

int CBarPlace::MonitorOf(QPoint point, const std::vector<QRect>& monitors)
{
    const auto found
        = std::find_if(monitors.begin(), monitors.end(), [point](const QRect& m) { return m.contains(point); });
    return found == monitors.end() ? -1 : int(found - monitors.begin());
}

QPoint CBarPlace::PlayBarPlace(const QString& stored, const std::vector<QRect>& monitors, const QRect& window)
{
    if (const std::optional<QPoint> place = Parse(stored); place && MonitorOf(*place, monitors) >= 0)
        return *place;
    return window.center();
}

QPoint CBarPlace::FullScreenPlace(const QString& stored, const std::vector<QRect>& monitors, const QRect& fullScreen,
    int captionHeight, int defaultWidth)
{
    if (const std::optional<QPoint> place = Parse(stored)) {
        // The full screen's monitor is found by a point 30 pixels inside its corner. With a
        // caption height of 0, a stored 100,200 is probed at 130,205 and must fall on that same
        // monitor.
        const int monitor = MonitorOf(fullScreen.topLeft() + QPoint(30, 30), monitors);
        if (monitor >= 0 && MonitorOf(*place + QPoint(30, captionHeight + 5), monitors) == monitor)
            return *place;
    }
    // A full screen of 1920 by 1080 at 0,0 with a default width of 300 gives 810,810.
    return QPoint(
        fullScreen.left() + (fullScreen.width() - defaultWidth) / 2, fullScreen.top() + fullScreen.height() * 3 / 4);
}

QRect CBarPlace::KeptOnMonitor(const QRect& bar, const std::vector<QRect>& monitors)
{
    const int monitor = MonitorOf(bar.topLeft(), monitors);
    if (monitor < 0)
        return bar;
    const QRect& m = monitors[size_t(monitor)];
    QRect kept = bar;
    // Past the right or bottom edge it comes back in; the top-left corner stays on the monitor.
    kept.moveLeft(std::max(m.left(), std::min(bar.left(), m.right() + 1 - bar.width())));
    // QRect::bottom() is top + height - 1, hence the + 1: on a monitor 1080 high a bar 40 high at
    // 1060 moves up to 1040. The outer max wins for a bar taller than the monitor, which then
    // starts at its top.
    kept.moveTop(std::max(m.top(), std::min(bar.top(), m.bottom() + 1 - bar.height())));
    return kept;
}
