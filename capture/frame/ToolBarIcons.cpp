/*
 * Paints the toolbar, status and program pictures with QPainter at run time instead of loading
 * image files. Most pictures are small lambdas handed to Drawn, which sets up the canvas so that
 * they can all use plain coordinates on a 24 by 24 grid. ToolBarCommandIcon picks a picture by
 * command id, and ToolBarAlternateIcon replaces a few of them and falls back to it for the rest.
 * ReceiverIndicatorPixmap and ProgramIcon prepare canvases of their own, since their sizes differ.
 * No picture is cached: each call paints anew. As QPixmap demands, the application object must
 * exist before a call.
 */
#include "capture/frame/ToolBarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>

namespace {

// Side of the icon grid in logical units. The pictures below use literal coordinates made for 24,
// so another value would resize the canvas but not most of what is drawn on it.
constexpr int kSize = 24;
const QColor kInk(40, 40, 40);

// A COLORREF keeps red in its lowest byte, then green, then blue: 0x00FFFF gives red 255, green
// 255, blue 0, which is yellow. The top byte is ignored, so 0xFFFFFFFF comes out as white.
QColor ColourOf(COLORREF colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// A picture drawn at twice its size, so it stays sharp on dense screens.
QIcon Drawn(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(kSize * 2, kSize * 2);
    // A new pixmap has undefined contents, so it must be cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed and copied into the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        draw(painter);
    }
    // Set only after painting: a painter opened on a pixmap with ratio 2 scales by itself, and
    // together with scale(2, 2) the picture would come out four times as large. The 48 pixels now
    // count as 24 logical ones.
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// Despite its name, pointSize becomes a pixel size on the grid with 2 added: 11 gives 13 and 14
// gives 16. Pixels keep the letter the same size whatever the screen's dpi.
QIcon Lettered(const QString& text, int pointSize = 11, bool bold = true)
{
    return Drawn([&](QPainter& p) {
        QFont font(QStringLiteral("Sans"));
        font.setPixelSize(pointSize + 2);
        font.setBold(bold);
        p.setFont(font);
        p.setPen(kInk);
        p.drawText(QRectF(0, 0, kSize, kSize), Qt::AlignCenter, text);
    });
}

// The round caps add half the width at each end: at width 8 the line from 5 to 19 covers 1 to 23,
// just inside the grid.
QIcon WidthLine(int width)
{
    return Drawn([width](QPainter& p) {
        p.setPen(QPen(kInk, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}

QIcon EraserSize(int diameter)
{
    return Drawn([diameter](QPainter& p) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(250, 200, 210));
        p.drawEllipse(QPointF(12, 12), diameter / 2.0, diameter / 2.0);
    });
}

// An empty mark leaves the lens blank.
QIcon Magnifier(const QString& mark)
{
    return Drawn([mark](QPainter& p) {
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(220, 235, 255));
        p.drawEllipse(QPointF(10, 10), 7, 7);
        p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 15), QPointF(21, 21));
        QFont font(QStringLiteral("Sans"));
        // A mark of several characters, such as 1:1, gets the smaller font so that it fits the 14
        // unit box around the lens.
        font.setPixelSize(mark.size() > 1 ? 6 : 11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kInk);
        p.drawText(QRectF(3, 3, 14, 14), Qt::AlignCenter, mark);
    });
}

// The arrow is drawn pointing right about the origin and then turned. The y axis points down, so
// positive angles turn clockwise: 90 points down, -90 up and 180 left.
QIcon Arrow(double angle, bool crossed = false)
{
    return Drawn([angle, crossed](QPainter& p) {
        p.translate(12, 12);
        p.rotate(angle);
        QPolygonF head { QPointF(9, 0), QPointF(1, -6), QPointF(1, 6) };
        p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(-8, 0), QPointF(2, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 40));
        p.drawPolygon(head);
        if (crossed) {
            // The stroke must not turn with the arrow. Resetting also drops the doubling set by
            // Drawn, so it is applied again; without it the stroke would cover only the top left
            // quarter.
            p.resetTransform();
            p.scale(2, 2);
            p.setPen(QPen(QColor(200, 0, 0), 2));
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        }
    });
}

QIcon ShapePreset(int preset)
{
    return Drawn([preset](QPainter& p) {
        p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
        const QColor fill(70, 110, 200);
        // Draws an open arrowhead: a line from the tip back along the shaft, cut to 6 units and
        // swung 30 degrees to either side. setLength and setAngle keep the first point, so both
        // barbs start at the tip.
        auto head = [&p](QPointF tip, QPointF from) {
            QLineF line(tip, from);
            line.setLength(6);
            QLineF left = line, right = line;
            left.setAngle(line.angle() + 30);
            right.setAngle(line.angle() - 30);
            p.drawLine(left);
            p.drawLine(right);
        };
        // No brush is set at first, so the cases that set none draw outlines only.
        switch (preset) {
        case 0:
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
            break;
        case 1:
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
            head(QPointF(20, 4), QPointF(4, 20));
            head(QPointF(4, 20), QPointF(20, 4));
            break;
        case 2:
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
            head(QPointF(20, 4), QPointF(4, 20));
            break;
        case 3:
            p.setBrush(fill);
            p.drawRect(QRectF(4, 6, 16, 12));
            break;
        case 4:
            p.drawRect(QRectF(4, 6, 16, 12));
            break;
        case 5:
            // Alpha 90 of 255 makes the fill about a third opaque, to tell this rectangle from the
            // solid and the empty one.
            p.setBrush(QColor(70, 110, 200, 90));
            p.drawRect(QRectF(4, 6, 16, 12));
            break;
        case 6:
            p.drawEllipse(QRectF(3, 6, 18, 12));
            break;
        default:
            p.setBrush(fill);
            p.drawEllipse(QRectF(3, 6, 18, 12));
            break;
        }
    });
}

QIcon Marker()
{
    return Drawn([](QPainter& p) {
        // With the origin in the middle, the upright pen is turned 45 degrees anticlockwise, which
        // brings its tip from (0, 10) to about (19, 19) at the lower right.
        p.translate(12, 12);
        p.rotate(-45);
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(60, 60, 60));
        p.drawRoundedRect(QRectF(-4, -9, 8, 14), 2, 2);
        QPolygonF tip { QPointF(-3, 5), QPointF(3, 5), QPointF(0, 10) };
        p.setBrush(Qt::black);
        p.drawPolygon(tip);
    });
}

QIcon Eraser()
{
    return Drawn([](QPainter& p) {
        p.translate(12, 12);
        p.rotate(-30);
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(240, 150, 170));
        // The two parts meet at x = 3 and together span -9 to 9, so the eraser turns about its own
        // middle.
        p.drawRect(QRectF(-9, -5, 12, 10));
        p.setBrush(QColor(120, 150, 220));
        p.drawRect(QRectF(3, -5, 6, 10));
    });
}

QIcon Selector()
{
    return Drawn([](QPainter& p) {
        QPolygonF cursor { QPointF(6, 3), QPointF(6, 19), QPointF(10, 15), QPointF(13, 21), QPointF(15, 20),
            QPointF(12, 14), QPointF(18, 14) };
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(Qt::white);
        p.drawPolygon(cursor);
    });
}

QIcon Pointer()
{
    return Drawn([](QPainter& p) {
        p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 20), QPointF(14, 10));
        QPolygonF head { QPointF(20, 4), QPointF(10, 7), QPointF(17, 14) };
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 40));
        p.drawPolygon(head);
    });
}

QIcon Shapes()
{
    return Drawn([](QPainter& p) {
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(QColor(120, 170, 240));
        p.drawRect(QRectF(3, 3, 11, 11));
        p.setBrush(QColor(250, 200, 90));
        p.drawEllipse(QRectF(10, 10, 11, 11));
    });
}

QIcon Page(const QString& mark)
{
    return Drawn([mark](QPainter& p) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 2, 14, 19));
        QFont font(QStringLiteral("Sans"));
        font.setPixelSize(12);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(30, 90, 180));
        p.drawText(QRectF(5, 3, 14, 18), Qt::AlignCenter, mark);
    });
}

QIcon Step(bool forward, bool toEnd)
{
    return Drawn([forward, toEnd](QPainter& p) {
        // Drawn pointing forward; backward is its mirror image, x becoming 24 - x, so the tip
        // moves from 17 to 7 and the end bar from 17..20 to 4..7.
        if (!forward) {
            p.translate(kSize, 0);
            p.scale(-1, 1);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 100, 190));
        p.drawPolygon(QPolygonF { QPointF(7, 5), QPointF(17, 12), QPointF(7, 19) });
        if (toEnd)
            p.drawRect(QRectF(17, 5, 3, 14));
    });
}

QIcon Turn(bool undo)
{
    return Drawn([undo](QPainter& p) {
        // The curve and its head are laid out for undo, pointing left; redo mirrors them.
        if (!undo) {
            p.translate(kSize, 0);
            p.scale(-1, 1);
        }
        QPainterPath path;
        path.moveTo(19, 18);
        path.cubicTo(19, 6, 10, 6, 7, 10);
        p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF { QPointF(3, 6), QPointF(10, 14), QPointF(11, 5) });
    });
}

QIcon Cross()
{
    return Drawn([](QPainter& p) {
        p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

QIcon Frame(bool full)
{
    return Drawn([full](QPainter& p) {
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(QColor(220, 235, 255));
        p.drawRect(full ? QRectF(3, 5, 18, 14) : QRectF(7, 8, 10, 8));
    });
}

QIcon People()
{
    return Drawn([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 100, 190));
        p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
        p.drawEllipse(QPointF(16, 8), 3.5, 3.5);
        // Chord angles are in sixteenths of a degree: 180 * 16 from 0 is the upper half of the
        // ellipse, which makes the shoulders.
        p.drawChord(QRectF(2, 12, 12, 12), 0, 180 * 16);
        p.drawChord(QRectF(10, 12, 12, 12), 0, 180 * 16);
    });
}

} // namespace

QIcon ColourSwatchIcon(COLORREF colour)
{
    return Drawn([colour](QPainter& p) {
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(ColourOf(colour));
        // The half unit offsets let the 1 unit outline cover 4 to 5, whole pixels after doubling,
        // so the straight edges stay sharp.
        p.drawRoundedRect(QRectF(4.5, 4.5, 15, 15), 2, 2);
    });
}

QIcon HighlighterToolIcon(COLORREF colour)
{
    return Drawn([colour](QPainter& p) {
        p.translate(12, 12);
        p.rotate(-45);
        p.setPen(QPen(kInk, 1));
        p.setBrush(ColourOf(colour));
        p.drawRect(QRectF(-5, -9, 10, 13));
        p.setBrush(QColor(90, 90, 90));
        p.drawPolygon(QPolygonF { QPointF(-5, 4), QPointF(5, 4), QPointF(3, 10), QPointF(-3, 10) });
    });
}

QIcon ToolBarCommandIcon(UINT id)
{
    switch (id) {
    // Tools.
    case 32781:
        return Marker();
    case 32783:
        // No colour is passed in here, so the picture uses a fixed yellow.
        return HighlighterToolIcon(0x00FFFF);
    case 32782:
        return Eraser();
    case 1614:
        return Magnifier(QString());
    case 32784:
        return Lettered(QStringLiteral("A"), 14);
    case 1724:
        return Pointer();
    case 32780:
        return Selector();
    case 32786:
        return Shapes();
    // Pen and highlighter widths, shape line widths.
    case 1557:
    case 1582:
    case 2031:
        return WidthLine(1);
    case 1558:
    case 1583:
    case 2034:
        return WidthLine(3);
    case 1559:
    case 1584:
    case 2033:
        return WidthLine(5);
    case 1560:
    case 1585:
    case 2035:
        return WidthLine(8);
    // Eraser sizes.
    case 1627:
    case 1628:
    case 1629:
    case 1630:
        // Relies on the four ids being consecutive: they give diameters 5, 9, 13 and 17, so 1629
        // is 5 + 2 * 4 = 13.
        return EraserSize(5 + int(id - 1627) * 4);
    // Zoom.
    case 1595:
        return Magnifier(QStringLiteral("+"));
    case 1596:
        return Magnifier(QStringLiteral("-"));
    case 1597:
        return Magnifier(QStringLiteral("1:1"));
    // Pointer directions.
    case 1726:
        return Arrow(0);
    case 1727:
        return Arrow(180);
    case 1728:
        return Arrow(-90);
    case 1729:
        return Arrow(90);
    case 1725:
        return Arrow(0, true);
    // The main toolbar.
    case 1741:
        return Frame(false);
    case 1606:
        return Lettered(QStringLiteral("\u25A6"), 14, false);
    case 1647:
        return Page(QString());
    case 1591:
        return Frame(true);
    case 1592:
        return Frame(false);
    case 1788:
        return Page(QStringLiteral("+"));
    case 32970:
        return Page(QStringLiteral("2"));
    case 32777:
        return Page(QStringLiteral("\u2212"));
    case 32776:
        return Page(QStringLiteral("\u2205"));
    case 1752:
        return Step(false, true);
    case 32808:
        return Step(false, false);
    case 32809:
        return Step(true, false);
    case 1754:
        return Step(true, true);
    case 57643:
        return Turn(true);
    case 57644:
        return Turn(false);
    case 1806:
        return Cross();
    case 32800:
        return Lettered(QStringLiteral("\u21C8"), 14);
    case 32801:
        return Lettered(QStringLiteral("\u21CA"), 14);
    case 1646:
        return People();
    case 1810:
        return Lettered(QStringLiteral("\u25A4"), 14, false);
    case 1811:
        return Page(QStringLiteral("\u25A0"));
    case 1844:
        return Lettered(QStringLiteral("\u25C9"), 14, false);
    case 1761:
        return Lettered(QStringLiteral("\u25A3"), 14, false);
    default:
        break;
    }
    // The eight ids map in order to presets 0 to 7: 2043 gives 2, the line with one arrowhead.
    if (id >= 2041 && id <= 2048)
        return ShapePreset(int(id - 2041));
    // An id without a picture gets a null icon, which a caller can tell by isNull().
    return QIcon();
}

// Gives the second picture of a command that has one; other ids get their usual picture, or a null
// icon if they have none.
QIcon ToolBarAlternateIcon(UINT id)
{
    switch (id) {
    case 32800:
    case 32801:
        return Drawn([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 40, 40));
            p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
        });
    case 1591:
        return Frame(false);
    case 1646:
        return Drawn([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 220, 80));
            // The yellow plate goes first so that the figures, the same as in People, lie on top
            // of it.
            p.drawRoundedRect(QRectF(1, 1, 22, 22), 4, 4);
            p.setBrush(QColor(40, 100, 190));
            p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
            p.drawEllipse(QPointF(16, 8), 3.5, 3.5);
            p.drawChord(QRectF(2, 12, 12, 12), 0, 180 * 16);
            p.drawChord(QRectF(10, 12, 12, 12), 0, 180 * 16);
        });
    default:
        return ToolBarCommandIcon(id);
    }
}

QPixmap ReceiverIndicatorPixmap(bool sessionOpen, bool flipchart)
{
    QPixmap canvas(42 * 2, 42 * 2);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(2, 2);
        // 32 plus 5 on each side makes 42. The margin also keeps outlines on the picture's edge,
        // such as the receiver's at x = 0, from being cut off.
        p.translate(5, 5); // the 32 x 32 picture centred on the canvas
        const QColor body = sessionOpen ? QColor(30, 150, 60) : QColor(150, 150, 150);
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        // A flipchart is an upright sheet on two legs, otherwise the board is a wide rectangle;
        // the receiver below moves with the corner.
        if (flipchart) {
            p.drawRect(QRectF(8, 2, 16, 22));
            p.drawLine(QPointF(12, 24), QPointF(9, 31));
            p.drawLine(QPointF(20, 24), QPointF(23, 31));
        } else {
            p.drawRect(QRectF(2, 5, 28, 18));
        }
        // The receiver at the board's corner.
        p.setBrush(body);
        p.drawRoundedRect(flipchart ? QRectF(6, 0, 10, 6) : QRectF(0, 3, 10, 6), 2, 2);
        if (sessionOpen) {
            p.setPen(QPen(body, 2));
            // An arc over the middle 120 degrees of the top, from 30 to 150, again in sixteenths.
            // Without an open session a red cross is drawn instead.
            p.drawArc(QRectF(10, 8, 12, 12), 30 * 16, 120 * 16);
        } else {
            p.setPen(QPen(QColor(200, 30, 30), 2.5));
            p.drawLine(QPointF(20, 18), QPointF(30, 28));
            p.drawLine(QPointF(30, 18), QPointF(20, 28));
        }
    }
    canvas.setDevicePixelRatio(2);
    return canvas;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is painted from the shapes rather than scaled from one bitmap, so small icons stay
    // clear.
    for (const int size : { 16, 32, 48, 64, 128 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing is laid out on a 64 unit grid: size 16 scales by 0.25 and 128 by 2. The
        // divisor must be floating point, as integer division would give 0 below 64.
        p.scale(size / 64.0, size / 64.0);
        // The stand, then the board with its frame, then a blue stroke and a red tick.
        p.setPen(QPen(QColor(90, 90, 90), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 50), QPointF(12, 62));
        p.drawLine(QPointF(44, 50), QPointF(52, 62));
        p.setPen(QPen(QColor(120, 120, 130), 3));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4, 6, 56, 44), 3, 3);
        QPainterPath stroke(QPointF(12, 36));
        stroke.cubicTo(QPointF(20, 14), QPointF(28, 40), QPointF(36, 20));
        // The board's white brush is still set and would fill the area under the curve.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(30, 90, 200), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(stroke);
        p.setPen(QPen(QColor(210, 40, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF { QPointF(40, 28), QPointF(45, 34), QPointF(54, 18) });
        // The painter would otherwise live until the end of the loop body, so it is ended by hand
        // before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
