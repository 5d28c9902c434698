/*
 * Lays a shade over the page that a person drags back by its border to reveal the page bit by bit.
 * The state is a border side, m_angle, and a covered length in page units, m_extent; ShadeRect and
 * BandRect derive the page rectangles from them, and ToClient turns these into pixels. An event
 * filter on the view's widget sees the mouse before the view does and changes that state, while a
 * child widget paints it. Side and transparency are read from the settings at construction and
 * written back at destruction.
 */
#include "capture/frame/CoverSheet.h"

#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/view/WB2View.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBandPixels = 16;
const QColor kShadeColour(0x60, 0x60, 0x60);
const QColor kBandLight(0x9F, 0x9F, 0x9F);

bool SheetSideways(int angle) { return angle == CCoverSheet::kRight || angle == CCoverSheet::kLeft; }

// The larger of the two offsets, so a handle's reach is a square: 5 across and 12 down counts as
// 12.
int SheetAxisDistance(QPoint a, QPoint b) { return std::max(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())); }

} // namespace

// The sheet's layer over the page view: it paints, the mouse passes through it to the view.
class CCoverSheet::COverlay : public QWidget {
public:
    COverlay(CCoverSheet& sheet, QWidget* view)
        : QWidget(view)
        , m_sheet(sheet)
    {
        setObjectName(QStringLiteral("coverSheet"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(view->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_sheet.m_shown)
            return;
        // The handles and the grip are stored in client pixels, so they are worked out again for
        // the view's present mapping before they are painted.
        m_sheet.UpdateGeometry();
        QPainter painter(this);
        const QRect shade = m_sheet.ToClient(m_sheet.ShadeRect());
        QColor colour = kShadeColour;
        colour.setAlpha(AlphaOf(m_sheet.m_transparency));
        // ToClient stops one pixel short of the mapped right and bottom edges; the shade is
        // widened to cover that pixel too.
        painter.fillRect(shade.adjusted(0, 0, 1, 1), colour);
        // The band: dark at its sides, light along a line a third in from its outer side.
        const QRect band = m_sheet.ToClient(m_sheet.BandRect());
        const int angle = m_sheet.m_angle;
        QLinearGradient gradient;
        if (SheetSideways(angle)) {
            gradient = QLinearGradient(band.left(), 0, band.right() + 1, 0);
            // With the border at the right the outer side is the right one, so a third in from it
            // is 2/3 measured from the left.
            gradient.setColorAt(angle == kRight ? 2.0 / 3 : 1.0 / 3, kBandLight);
        } else {
            gradient = QLinearGradient(0, band.top(), 0, band.bottom() + 1);
            gradient.setColorAt(angle == kTop ? 1.0 / 3 : 2.0 / 3, kBandLight);
        }
        gradient.setColorAt(0, kShadeColour);
        gradient.setColorAt(1, kShadeColour);
        painter.fillRect(band, gradient);
        // The handles: the menu (three lines) and the close cross.
        painter.setRenderHint(QPainter::Antialiasing);
        for (const QPoint centre : { m_sheet.m_menuHandle, m_sheet.m_closeHandle }) {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(QColor(0x40, 0x40, 0x40));
            painter.drawEllipse(centre, 11, 11);
        }
        painter.setPen(QPen(Qt::white, 2));
        const QPoint m = m_sheet.m_menuHandle, c = m_sheet.m_closeHandle;
        for (int dy : { -4, 0, 4 })
            painter.drawLine(m + QPoint(-5, dy), m + QPoint(5, dy));
        painter.drawLine(c + QPoint(-5, -5), c + QPoint(5, 5));
        painter.drawLine(c + QPoint(-5, 5), c + QPoint(5, -5));
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The grip: three pairs of light and dark lines along the border.
        const QRect grip = m_sheet.m_grip;
        // A pair is a light line with a dark one beside it, and pairs are 4 pixels apart: offsets
        // 0, 1, 4, 5, 8 and 9 of the grip's 12 pixels.
        for (int i = 0; i < 3; ++i) {
            if (SheetSideways(angle)) {
                painter.setPen(QColor(0xDC, 0xDC, 0xDC));
                painter.drawLine(grip.left() + i * 4, grip.top(), grip.left() + i * 4, grip.bottom());
                painter.setPen(QColor(0x21, 0x21, 0x03));
                painter.drawLine(grip.left() + i * 4 + 1, grip.top(), grip.left() + i * 4 + 1, grip.bottom());
            } else {
                painter.setPen(QColor(0xDC, 0xDC, 0xDC));
                painter.drawLine(grip.left(), grip.top() + i * 4, grip.right(), grip.top() + i * 4);
                painter.setPen(QColor(0x21, 0x21, 0x03));
                painter.drawLine(grip.left(), grip.top() + i * 4 + 1, grip.right(), grip.top() + i * 4 + 1);
            }
        }
        // In full screen the band names the document and the page.
        if (m_sheet.isFullScreen && m_sheet.isFullScreen() && m_sheet.caption) {
            QFont font = this->font();
            font.setPointSizeF(font.pointSizeF() * 4 / 3);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::white);
            const QString text = m_sheet.caption();
            if (!SheetSideways(angle)) {
                // The caption gets the stretch from the view's left edge to 32 pixels before the
                // menu handle's centre, clear of its circle of radius 11.
                const QRect room(QPoint(0, m.y() - 20), QPoint(std::max(0, m.x() - 32), m.y() + 20));
                painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine,
                    painter.fontMetrics().elidedText(text, Qt::ElideRight, room.width()));
            } else {
                const QRect room(QPoint(m.x() - 20, m.y() + 32), QPoint(m.x() + 20, band.bottom()));
                // The origin moves to the middle of the room before the turn, so the text stays
                // centred there. The angle is in hundredths of a degree. Width and height change
                // places: a room 41 wide and 600 high gives a text rectangle 600 by 41. This is
                // the last thing painted, so the painter is not turned back.
                painter.translate(room.center());
                painter.rotate(angle / 100.0);
                const QRect turned(-room.height() / 2, -room.width() / 2, room.height(), room.width());
                painter.drawText(turned, Qt::AlignCenter | Qt::TextSingleLine,
                    painter.fontMetrics().elidedText(text, Qt::ElideRight, turned.width()));
            }
        }
    }

private:
    CCoverSheet& m_sheet;
};

CCoverSheet::CCoverSheet(CWB2View& view, SSettings settings)
    : m_view(view)
    , m_settings(std::move(settings))
{
    if (m_settings.readInt) {
        // A stored -18000 is taken as kBottom, and a value that is none of the four sides gives
        // kTop.
        const int angle = m_settings.readInt(u"CoverSheetAngle", 0);
        m_angle = angle == -18000                                                      ? kBottom
            : (angle == kTop || angle == kRight || angle == kBottom || angle == kLeft) ? angle
                                                                                       : kTop;
        const int transparency = m_settings.readInt(u"CoverSheetTransp", 0);
        m_transparency = transparency >= 0 && transparency <= 3 ? transparency : 0;
    }
    // Without a widget there is neither overlay nor filter, which is why other methods test
    // m_overlay first.
    if (QWidget* widget = m_view.GetWidget()) {
        m_overlay = new COverlay(*this, widget);
        m_overlay->hide();
        widget->installEventFilter(this);
    }
    // The default menu, held in a member so that it can be replaced. It is built anew at each
    // call, so the check marks show the present side and transparency; closing it without a choice
    // returns 0.
    runMenu = [this](QPoint screen) -> unsigned {
        QMenu menu;
        const struct {
            unsigned command;
            const char* text;
            bool checked;
        } entries[] = {
            { kCmdTransparency0, "0%", m_transparency == 0 },
            { kCmdTransparency0 + 1, "10%", m_transparency == 1 },
            { kCmdTransparency0 + 2, "20%", m_transparency == 2 },
            { kCmdTransparency3, "30%", m_transparency == 3 },
            { 0, nullptr, false },
            { kCmdBorderTop, "&Top", m_angle == kTop },
            { kCmdBorderLeft, "&Left", m_angle == kLeft },
            { kCmdBorderRight, "&Right", m_angle == kRight },
            { kCmdBorderBottom, "&Bottom", m_angle == kBottom },
        };
        for (const auto& entry : entries) {
            if (!entry.text) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(QString::fromLatin1(entry.text));
            action->setCheckable(true);
            action->setChecked(entry.checked);
            action->setData(entry.command);
        }
        QAction* chosen = menu.exec(screen);
        return chosen ? chosen->data().toUInt() : 0u;
    };
}

CCoverSheet::~CCoverSheet()
{
    if (m_settings.writeInt) {
        m_settings.writeInt(u"CoverSheetAngle", m_angle);
        m_settings.writeInt(u"CoverSheetTransp", m_transparency);
    }
    if (QWidget* widget = m_view.GetWidget())
        widget->removeEventFilter(this);
    // Deleting null does nothing, so this also holds when the constructor made no overlay.
    delete m_overlay.data();
}

int CCoverSheet::AlphaOf(int index)
{
    // Percentages of transparency: index 2 gives 80 * 255 / 100 = 204. The menu's 10% and 30% are
    // painted as 7 and 32.
    static constexpr int kShare[] = { 0, 7, 20, 32 };
    const int share = kShare[index >= 0 && index <= 3 ? index : 0];
    return int(std::lround((100 - share) * 255 / 100.0));
}

void CCoverSheet::Toggle()
{
    m_shown = !m_shown;
    // A negative extent stands for the whole page, whatever its size, so the sheet covers
    // everything again when it is next shown.
    m_extent = -1;
    m_dragging = false;
    if (m_overlay) {
        m_overlay->setGeometry(m_overlay->parentWidget()->rect());
        m_overlay->setVisible(m_shown);
        m_overlay->raise();
    }
    Invalidate();
}

void CCoverSheet::ResetPosition()
{
    m_extent = -1;
    if (m_shown)
        Invalidate();
}

// An extent of 0 means the page is fully revealed and does not count; -1, the whole page covered,
// does.
bool CCoverSheet::IsSeeThroughAndPlaced() const { return m_shown && m_transparency != 0 && m_extent != 0; }

void CCoverSheet::SetTransparency(int index)
{
    m_transparency = index >= 0 && index <= 3 ? index : 0;
    Invalidate();
}

void CCoverSheet::SetBorderSide(int angle)
{
    // The revealed proportion stays.
    const CSize page = PageSize();
    const double along = SheetSideways(m_angle) ? page.cx : page.cy;
    // The old side's axis is needed here, so this comes before m_angle changes. On a page of 800
    // by 600, an extent of 300 from the top is 0.5 and becomes 400 when the border goes to the
    // left. An extent of -1 gives the ratio -1 and stays as it is.
    const double ratio = along > 0 && m_extent >= 0 ? m_extent / along : -1;
    m_angle = angle == -18000 ? kBottom : angle;
    if (ratio >= 0)
        m_extent = int(std::lround(ratio * (SheetSideways(m_angle) ? page.cx : page.cy)));
    Invalidate();
}

CSize CCoverSheet::PageSize() const
{
    const CWBDoc* document = m_view.GetDocument();
    return document ? document->GetPageSize(document->GetCurrentPageId()) : CSize(0, 0);
}

int CCoverSheet::MaxExtent() const
{
    const CSize page = PageSize();
    return SheetSideways(m_angle) ? page.cx : page.cy;
}

// The angle names the side where the movable border lies; the shade itself hangs from the opposite
// page edge. With kTop, a page 600 high and an extent of 200, it covers 400 to 600.
CRect CCoverSheet::ShadeRect() const
{
    const CSize page = PageSize();
    const int w = page.cx, h = page.cy;
    const int p = m_extent < 0 ? MaxExtent() : m_extent;
    switch (m_angle) {
    case kRight:
        return CRect(0, 0, p, h);
    case kBottom:
        return CRect(0, 0, w, p);
    case kLeft:
        return CRect(w - p, 0, w, h);
    default:
        return CRect(0, h - p, w, h);
    }
}

// The band keeps 16 pixels on screen at any zoom, so its page thickness is the difference between
// two mapped points, which cancels the scroll position. At double size 16 pixels are 8 page units;
// the minimum of 1 keeps the band from vanishing at high zoom.
int CCoverSheet::BandThickness() const
{
    const SWBPoint origin = m_view.MapClientToPage(0, 0);
    const SWBPoint step = m_view.MapClientToPage(kBandPixels, kBandPixels);
    return std::max(1, int(std::lround(SheetSideways(m_angle) ? step.fx - origin.fx : step.fy - origin.fy)));
}

CRect CCoverSheet::BandRect() const
{
    const CSize page = PageSize();
    const CRect shade = ShadeRect();
    // The band lies astride the shade's border. Adding t after taking off t / 2 keeps odd sizes
    // whole: 5 around 100 runs from 98 to 103.
    const int t = BandThickness();
    CRect band;
    switch (m_angle) {
    case kRight:
        band = CRect(shade.right - t / 2, 0, shade.right - t / 2 + t, page.cy);
        break;
    case kBottom:
        band = CRect(0, shade.bottom - t / 2, page.cx, shade.bottom - t / 2 + t);
        break;
    case kLeft:
        band = CRect(shade.left - t / 2, 0, shade.left - t / 2 + t, page.cy);
        break;
    default:
        band = CRect(0, shade.top - t / 2, page.cx, shade.top - t / 2 + t);
        break;
    }
    // Back inside the page.
    const int dx = band.left < 0 ? -band.left : band.right > page.cx ? page.cx - band.right : 0;
    const int dy = band.top < 0 ? -band.top : band.bottom > page.cy ? page.cy - band.bottom : 0;
    // With the whole page covered the border is on the page's edge and half the band would be cut
    // off: from the top with a thickness of 16, -8 to 8 becomes 0 to 16.
    band.OffsetRect(dx, dy);
    return band;
}

QRect CCoverSheet::ToClient(const CRect& logical) const
{
    const POINT a = m_view.MapPageToClient(POINT { logical.left, logical.top });
    const POINT b = m_view.MapPageToClient(POINT { logical.right, logical.bottom });
    // Page rectangles exclude their right and bottom edges while QRect's corners are inclusive,
    // hence the - 1.
    return QRect(QPoint(a.x, a.y), QPoint(b.x - 1, b.y - 1)).normalized();
}

void CCoverSheet::UpdateGeometry()
{
    QRect band = ToClient(BandRect());
    // Cutting the band to the widget keeps the handles and the grip at its visible part when the
    // page reaches beyond the view.
    if (QWidget* widget = m_view.GetWidget())
        band &= widget->rect().adjusted(0, 0, 1, 1);
    const int x1 = band.left(), y1 = band.top(), x2 = band.right() + 1, y2 = band.bottom() + 1;
    // Both handles stand on the shaded side of the band, 20 pixels off it, with 32 pixels between
    // their centres.
    switch (m_angle) {
    case kRight:
        m_closeHandle = QPoint(x1 - 20, y1 + 20);
        m_menuHandle = QPoint(x1 - 20, y1 + 52);
        break;
    case kBottom:
        m_closeHandle = QPoint(x2 - 20, y1 - 20);
        m_menuHandle = QPoint(x2 - 52, y1 - 20);
        break;
    case kLeft:
        m_closeHandle = QPoint(x2 + 20, y1 + 20);
        m_menuHandle = QPoint(x2 + 20, y1 + 52);
        break;
    default:
        m_closeHandle = QPoint(x2 - 20, y2 + 20);
        m_menuHandle = QPoint(x2 - 52, y2 + 20);
        break;
    }
    if (SheetSideways(m_angle)) {
        const int centre = (x1 + x2) / 2;
        // The grip's middle is a third of the way from the band's centre to the close handle's
        // line. For kRight with a band from 100 to 116, the centre is 108 and the handle is at 80:
        // (80 + 216) / 3 = 98, so the grip starts at 92.
        m_grip = QRect((m_closeHandle.x() + 2 * centre) / 3 - 6, (y1 + y2) / 2 - 20, 12, 40);
    } else {
        const int centre = (y1 + y2) / 2;
        m_grip = QRect((x1 + x2) / 2 - 20, (m_closeHandle.y() + 2 * centre) / 3 - 6, 40, 12);
    }
}

void CCoverSheet::Invalidate()
{
    if (m_overlay)
        m_overlay->update();
}

bool CCoverSheet::OverSheet(QPoint client) const
{
    const SWBPoint page = m_view.MapClientToPage(float(client.x()), float(client.y()));
    const POINT point { page.x, page.y };
    CRect shade = ShadeRect(), band = BandRect();
    // The band is tested as well, because part of it lies outside the shade.
    return shade.PtInRect(point) || band.PtInRect(point);
}

bool CCoverSheet::OnLButtonDown(QPoint client)
{
    if (!m_shown)
        return false;
    UpdateGeometry();
    if (!OverSheet(client))
        return false;
    // The handles lie on the shade, so they are tried before a drag; a press elsewhere on the
    // shade or band takes hold of the sheet.
    if (SheetAxisDistance(client, m_menuHandle) < kHandleReach) {
        QPoint screen = client;
        if (QWidget* widget = m_view.GetWidget())
            screen = widget->mapToGlobal(client);
        RunMenu(screen);
    } else if (SheetAxisDistance(client, m_closeHandle) < kHandleReach) {
        // Later, once the press is over.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The sheet may have been hidden before this queued call runs, and Toggle would
                // then show it again.
                if (m_shown)
                    Toggle();
            },
            Qt::QueuedConnection);
    } else {
        const SWBPoint page = m_view.MapClientToPage(float(client.x()), float(client.y()));
        m_dragStart = SheetSideways(m_angle) ? page.fx : page.fy;
        // A drag needs a real length to count from, so -1, or a length left over from a larger
        // page, becomes the present page's full length.
        if (m_extent < 0 || m_extent > MaxExtent())
            m_extent = MaxExtent();
        m_startExtent = m_extent;
        m_dragging = true;
    }
    return true;
}

bool CCoverSheet::DragTo(QPoint client)
{
    if (!m_dragging || !m_shown)
        return false;
    const SWBPoint page = m_view.MapClientToPage(float(client.x()), float(client.y()));
    // The distance is measured from the press in page units, not from the last move, so rounding
    // does not add up and the border follows the pointer at any zoom.
    const int delta = int(std::lround((SheetSideways(m_angle) ? page.fx : page.fy) - m_dragStart));
    const int maximum = MaxExtent();
    const int start = m_startExtent < 0 || m_startExtent > maximum ? maximum : m_startExtent;
    // At the top and left the shade hangs from the far edge, so moving down or right shortens it:
    // from 200, 50 units down leaves 150. At the other two sides the same move lengthens it.
    const int extent = m_angle == kTop || m_angle == kLeft ? start - delta : start + delta;
    m_extent = std::clamp(extent, 0, maximum);
    Invalidate();
    return true;
}

bool CCoverSheet::EndDrag(QPoint client)
{
    if (!m_dragging || !m_shown)
        return false;
    // The final position must be applied before m_dragging is cleared, as DragTo does nothing
    // without it.
    DragTo(client);
    m_dragging = false;
    return true;
}

void CCoverSheet::RunMenu(QPoint screen)
{
    if (!runMenu)
        return;
    // A command that matches none of the branches below, such as the 0 of a dismissed menu,
    // changes nothing.
    const unsigned command = runMenu(screen);
    if (command >= kCmdTransparency0 && command <= kCmdTransparency3)
        SetTransparency(int(command - kCmdTransparency0));
    else if (command == kCmdBorderTop)
        SetBorderSide(kTop);
    else if (command == kCmdBorderLeft)
        SetBorderSide(kLeft);
    else if (command == kCmdBorderRight)
        SetBorderSide(kRight);
    else if (command == kCmdBorderBottom)
        SetBorderSide(kBottom);
}

// Returning true keeps an event from the view; false lets the view handle it as usual.
bool CCoverSheet::eventFilter(QObject*, QEvent* event)
{
    QWidget* widget = m_view.GetWidget();
    switch (event->type()) {
    case QEvent::Resize:
        if (m_overlay && widget)
            m_overlay->setGeometry(widget->rect());
        return false;
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so without this case a quick second
    // press would go to the view.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        return mouse->button() == Qt::LeftButton && OnLButtonDown(mouse->position().toPoint());
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        // A running drag comes before the tests below, so it goes on when the pointer leaves the
        // sheet.
        if (m_dragging)
            return DragTo(point);
        // A button held here belongs to a gesture the view began beside the sheet (a stroke, an
        // erase, a move): its points go on under the shade.
        if (!m_shown || !widget || mouse->buttons() != Qt::NoButton)
            return false;
        UpdateGeometry();
        if (!OverSheet(point)) {
            // Gives up the cursor set below once the pointer leaves the sheet.
            widget->unsetCursor();
            return false;
        }
        const bool onHandle = SheetAxisDistance(point, m_menuHandle) < kHandleReach
            || SheetAxisDistance(point, m_closeHandle) < kHandleReach;
        widget->setCursor(onHandle ? Qt::ArrowCursor : SheetSideways(m_angle) ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Without a drag EndDrag returns false, so the view gets the release that ends its own
        // gesture.
        return EndDrag(mouse->position().toPoint());
    }
    default:
        return false;
    }
}
