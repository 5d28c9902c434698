#pragma once
// CBarPlace: where a floating bar goes. A bar's floating place is kept in the settings as its
// top-left corner in screen pixels, "x y". A place that no longer lies where it can be seen (a
// monitor was taken away, the value was edited by hand) gives way to a default.

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class CBarPlace {
public:
    // Exactly two integers, blanks around them allowed; anything else is no place.
    static std::optional<QPoint> Parse(const QString& stored);
    static QString Format(QPoint place);
    // The desktop's monitors, in screen pixels.
    static std::vector<QRect> Monitors();
    // The index of the first monitor holding the point; -1 when none does.
    static int MonitorOf(QPoint point, const std::vector<QRect>& monitors);

    // The replay bar: the stored place when a monitor holds it, else the middle of the main window.
    static QPoint PlayBarPlace(const QString& stored, const std::vector<QRect>& monitors, const QRect& window);
    // A bar over a full screen: the stored place when the bar's grip (30 pixels in, 5 below its
    // caption) lies on the monitor the full screen covers, else a bar of the default width
    // centred, three quarters of the way down.
    static QPoint FullScreenPlace(const QString& stored, const std::vector<QRect>& monitors, const QRect& fullScreen,
        int captionHeight, int defaultWidth = 300);

    // The rectangle moved (not resized) so that it lies on the monitor holding its top-left
    // corner, as far as it fits; unchanged when no monitor holds it.
    static QRect KeptOnMonitor(const QRect& bar, const std::vector<QRect>& monitors);
};
