/*
 * Draws small cursor pictures with QPainter on a transparent 32 by 32 canvas and picks one by its
 * number. Each drawn cursor is built anew on every call and carries the hot spot that matches its
 * picture. Apart from that, two atomics hold the tick of the last own update, so noting it and
 * asking about it can happen on different threads.
 */
#include "capture/view/ViewCursors.h"

#include <QPainter>
#include <QPixmap>

#include <atomic>
#include <chrono>

namespace ViewCursors {

namespace {

    std::atomic<uint32_t> g_lastOwnUpdate { 0 };
    // Kept apart from the tick because 0 is a valid tick: without it, the first 2000 ms of the
    // clock would count as an own update.
    std::atomic<bool> g_hasOwnUpdate { false };

    QPixmap Canvas(int size = 32)
    {
        QPixmap pixmap(size, size);
        // A new pixmap's content is undefined until it is filled.
        pixmap.fill(Qt::transparent);
        return pixmap;
    }

    // The square is centred on the hot spot: 8 spans 12 to 20, and 28 spans 2 to 30, which still
    // fits the canvas with its outline.
    QCursor Eraser(int diameter)
    {
        QPixmap pixmap = Canvas();
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(16 - diameter / 2.0, 16 - diameter / 2.0, diameter, diameter), 2, 2);
        return QCursor(pixmap, 16, 16);
    }

    // A positive sign draws a plus, a negative one a minus, and 0 leaves the lens empty. The hot
    // spot is the lens's centre, 3 + 18 / 2 = 12.
    QCursor Magnifier(int sign)
    {
        QPixmap pixmap = Canvas();
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(18, 18), QPointF(29, 29));
        if (sign != 0) {
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
            if (sign > 0)
                p.drawLine(QPointF(12, 8), QPointF(12, 16));
        }
        return QCursor(pixmap, 12, 12);
    }

} // namespace

QCursor Make(int id)
{
    switch (id) {
    case kPenHidden: {
        QPixmap pixmap = Canvas();
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(13.5, 13.5, 5, 5));
        return QCursor(pixmap, 16, 16);
    }
    case kHighlighter: {
        QPixmap pixmap = Canvas();
        QPainter p(&pixmap);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(255, 255, 0, 200));
        p.drawRect(QRectF(12.5, 6.5, 7, 20));
        return QCursor(pixmap, 16, 16);
    }
    case kEraserSmall:
        return Eraser(8);
    case kEraserMedium:
        return Eraser(14);
    case kEraserBig:
        return Eraser(20);
    case kEraserLarge:
        return Eraser(28);
    case kZoomIn:
        return Magnifier(1);
    case kZoomOut:
        return Magnifier(-1);
    case kZoomLimit:
        return Magnifier(0);
    case kPointer: {
        QPixmap pixmap = Canvas();
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(255, 80, 0));
        // The first point is the arrow's tip and must equal the hot spot below.
        const QPointF arrow[] = { { 2, 16 }, { 16, 4 }, { 16, 11 }, { 30, 11 }, { 30, 21 }, { 16, 21 }, { 16, 28 } };
        p.drawPolygon(arrow, 7);
        return QCursor(pixmap, 2, 16);
    }
    case kShape: {
        QPixmap pixmap = Canvas();
        QPainter p(&pixmap);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(16, 4, 16, 28);
        p.drawLine(4, 16, 28, 16);
        p.drawRect(20, 20, 8, 8);
        return QCursor(pixmap, 16, 16);
    }
    case kMove:
        return QCursor(Qt::SizeAllCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

uint32_t TickNow()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void NoteOwnCursorUpdate(uint32_t tick)
{
    // The tick is stored before the flag, so a reader that sees the flag set also finds a noted
    // tick.
    g_lastOwnUpdate = tick;
    g_hasOwnUpdate = true;
}

// The difference survives the 32-bit wrap: last 4294967000 and now 500 give 796, which is within.
// A now even 1 ms before the last tick gives 4294967295, which is not.
bool IsWithinOwnCursorUpdate(uint32_t now) { return g_hasOwnUpdate && now - g_lastOwnUpdate.load() <= 2000u; }

} // namespace ViewCursors
