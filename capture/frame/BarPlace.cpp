#include "capture/frame/BarPlace.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>

std::optional<QPoint> CBarPlace::Parse(const QString& stored)
{
    int x = 0, y = 0;
    char tail = 0;
    const QByteArray text = stored.toLatin1();
    if (std::sscanf(text.constData(), " %d %d %c", &x, &y, &tail) != 2)
        return std::nullopt;
    return QPoint(x, y);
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
        const int monitor = MonitorOf(fullScreen.topLeft() + QPoint(30, 30), monitors);
        if (monitor >= 0 && MonitorOf(*place + QPoint(30, captionHeight + 5), monitors) == monitor)
            return *place;
    }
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
    kept.moveTop(std::max(m.top(), std::min(bar.top(), m.bottom() + 1 - bar.height())));
    return kept;
}
