/*
 * Keeps a scroll position over an area and moves Qt scroll bars, wheel turns and scroll messages
 * through one path. Each source ends in ScrollToPosition, which clamps, stores the position,
 * updates the bars, calls OnScrolled and asks for a repaint. The bars are child widgets laid over
 * the client area, so their thickness is subtracted wherever room is computed. UpdateBars writes
 * the position into the bars under m_updatingBars, which keeps their signals from starting another
 * scroll. OnPrepareDC turns the position into a drawing offset.
 */
#include "platform/ui/ScrollView.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

// Wheel turns scroll the view: vertical by default, horizontal with Shift or a sideways wheel.
class CScrollView::CWheelFilter : public QObject {
public:
    explicit CWheelFilter(CScrollView* owner)
        : m_owner(owner)
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Qt reports 120 units for one wheel notch, so 240 gives 2 steps. A small turn such as 30
        // rounds to 0, and the branch below makes it one step in its direction.
        QPoint steps = wheel->angleDelta() / 120;
        if (steps.isNull())
            steps = QPoint(wheel->angleDelta().x() != 0 ? (wheel->angleDelta().x() > 0 ? 1 : -1) : 0,
                wheel->angleDelta().y() != 0 ? (wheel->angleDelta().y() > 0 ? 1 : -1) : 0);
        // Swapping the axes sends a vertical wheel sideways, and a sideways wheel up and down,
        // while Shift is held.
        if (wheel->modifiers() & Qt::ShiftModifier)
            steps = QPoint(steps.y(), steps.x());
        const CSize line = m_owner->m_line;
        // A turn away from the user is positive but must lower the position, hence the minus
        // signs. Each step is three lines: one notch up with a line of 20 moves by -60.
        m_owner->ScrollBy(-steps.x() * line.cx * 3, -steps.y() * line.cy * 3);
        return true;
    }

private:
    // The view owns this filter, so the plain pointer holds as long as the filter does.
    CScrollView* m_owner;
};

CScrollView::CScrollView() = default;

CScrollView::~CScrollView()
{
    // The filter points to this view, so it is taken off the widget before it is destroyed along
    // with the view's members.
    if (QWidget* widget = GetWidget(); widget && m_wheelFilter)
        widget->removeEventFilter(m_wheelFilter.get());
}

int CScrollView::OnCreate(CREATESTRUCT* cs)
{
    const int result = CView::OnCreate(cs);
    if (result == -1)
        return result;
    // Without a widget the view still counts as created, but has no bars; UpdateBars allows for
    // that.
    QWidget* widget = GetWidget();
    if (!widget)
        return result;
    // The bars and the corner are children of the widget, which deletes them; the members are
    // plain pointers to them.
    m_horizontal = new QScrollBar(Qt::Horizontal, widget);
    m_vertical = new QScrollBar(Qt::Vertical, widget);
    // Where the two bars meet, a plain patch of the window's colour, as a scroll area has: the
    // view's own picture must not show through beside the bars.
    m_corner = new QWidget(widget);
    m_corner->setAutoFillBackground(true);
    m_corner->setBackgroundRole(QPalette::Window);
    m_horizontal->hide();
    m_vertical->hide();
    m_corner->hide();
    // The signal carries the full int value, so dragging a bar is not held to the 16 bits that a
    // scroll message has for its position. Changes made by UpdateBars are ignored.
    QObject::connect(m_horizontal, &QScrollBar::valueChanged, widget, [this](int value) {
        if (!m_updatingBars)
            OnHScroll(SB_THUMBTRACK, UINT(value));
    });
    QObject::connect(m_vertical, &QScrollBar::valueChanged, widget, [this](int value) {
        if (!m_updatingBars)
            OnVScroll(SB_THUMBTRACK, UINT(value));
    });
    m_wheelFilter = std::make_unique<CWheelFilter>(this);
    widget->installEventFilter(m_wheelFilter.get());
    return result;
}

LRESULT CScrollView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The low word of wParam is the scroll code and the high word the thumb position, so a
    // position sent by message goes up to 65535.
    if (message == WM_HSCROLL) {
        OnHScroll(LOWORD(DWORD(wParam)), HIWORD(DWORD(wParam)));
        return 0;
    }
    if (message == WM_VSCROLL) {
        OnVScroll(LOWORD(DWORD(wParam)), HIWORD(DWORD(wParam)));
        return 0;
    }
    return CView::WindowProc(message, wParam, lParam);
}

void CScrollView::SetScrollSizes(int mapMode, CSize total, CSize page, CSize line)
{
    m_mapMode = mapMode;
    // A negative size counts as an empty area, which needs no bars and keeps the position at 0.
    m_total = CSize(std::max<LONG>(total.cx, 0), std::max<LONG>(total.cy, 0));
    // The order matters: the default page comes from the total just stored, and the default line
    // from the page. A width of 1000 gives a page of 100 and a line of 10, but with a page of 300
    // passed in the line is 30. The line is at least 1, so a line step always has a size.
    m_page = CSize(page.cx > 0 ? page.cx : m_total.cx / 10, page.cy > 0 ? page.cy : m_total.cy / 10);
    m_line = CSize(line.cx > 0 ? line.cx : std::max<LONG>(m_page.cx / 10, 1),
        line.cy > 0 ? line.cy : std::max<LONG>(m_page.cy / 10, 1));
    // Clamps the old position to the new area. If it does not change, ScrollToPosition returns
    // early, so the bars are updated separately for the new ranges.
    ScrollToPosition(m_position);
    UpdateBars();
}

// A bar takes room from the other direction: a page that fits beside no bar may not fit beside
// the other one, and its edge would hide under that bar with no way to scroll to it.
std::pair<bool, bool> CScrollView::NeededBars() const
{
    CRect client;
    GetClientRect(&client);
    bool horizontal = m_total.cx > client.Width();
    bool vertical = m_total.cy > client.Height();
    // For a client area of 100 by 100 and an area of 120 by 90, the width needs a bar; that leaves
    // 84 pixels of height, and 90 > 84 calls for the second bar too. One pass is enough, since a
    // bar can only add the other one.
    if (horizontal && !vertical)
        vertical = m_total.cy > client.Height() - kScrollBarSize;
    if (vertical && !horizontal)
        horizontal = m_total.cx > client.Width() - kScrollBarSize;
    return { horizontal, vertical };
}

bool CScrollView::HasHorizontalBar() const { return NeededBars().first; }

bool CScrollView::HasVerticalBar() const { return NeededBars().second; }

void CScrollView::ScrollToPosition(CPoint position)
{
    CRect client;
    GetClientRect(&client);
    // The strip under the other bar is added to the range so the far edge can be scrolled clear of
    // it: an area of 500 in a client width of 200 with a vertical bar gives 500 - 200 + 16 = 316.
    const LONG maxX = std::max<LONG>(0, m_total.cx - client.Width() + (HasVerticalBar() ? kScrollBarSize : 0));
    const LONG maxY = std::max<LONG>(0, m_total.cy - client.Height() + (HasHorizontalBar() ? kScrollBarSize : 0));
    const CPoint clamped(std::clamp<LONG>(position.x, 0, maxX), std::clamp<LONG>(position.y, 0, maxY));
    // An unchanged position causes no repaint and no OnScrolled call, for example when scrolling
    // on at an edge.
    if (clamped.x == m_position.x && clamped.y == m_position.y)
        return;
    const CPoint old = m_position;
    // Stored before the calls below, so UpdateBars and an OnScrolled override already see the new
    // position.
    m_position = clamped;
    UpdateBars();
    OnScrolled(old);
    Invalidate(FALSE);
}

void CScrollView::ScrollBy(int dx, int dy) { ScrollToPosition(CPoint(m_position.x + dx, m_position.y + dy)); }

void CScrollView::OnHScroll(UINT code, UINT position)
{
    // LINEUP and PAGEUP mean left here. The position argument counts only for SB_THUMBTRACK; codes
    // not listed, such as SB_ENDSCROLL, do nothing.
    switch (code) {
    case SB_LINEUP:
        ScrollBy(-m_line.cx, 0);
        break;
    case SB_LINEDOWN:
        ScrollBy(m_line.cx, 0);
        break;
    case SB_PAGEUP:
        ScrollBy(-m_page.cx, 0);
        break;
    case SB_PAGEDOWN:
        ScrollBy(m_page.cx, 0);
        break;
    case SB_THUMBTRACK:
        ScrollToPosition(CPoint(LONG(position), m_position.y));
        break;
    default:
        break;
    }
}

void CScrollView::OnVScroll(UINT code, UINT position)
{
    // The vertical twin of OnHScroll: each case leaves x as it is, and ScrollToPosition does the
    // clamping.
    switch (code) {
    case SB_LINEUP:
        ScrollBy(0, -m_line.cy);
        break;
    case SB_LINEDOWN:
        ScrollBy(0, m_line.cy);
        break;
    case SB_PAGEUP:
        ScrollBy(0, -m_page.cy);
        break;
    case SB_PAGEDOWN:
        ScrollBy(0, m_page.cy);
        break;
    case SB_THUMBTRACK:
        ScrollToPosition(CPoint(m_position.x, LONG(position)));
        break;
    default:
        break;
    }
}

void CScrollView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    // A larger window shortens the range and may pull the position back: with an area of 500,
    // growing from 200 to 400 turns a position of 300 into 100. The bars need new geometry even
    // when the position stays.
    ScrollToPosition(m_position);
    UpdateBars();
}

void CScrollView::UpdateBars()
{
    // The bars exist only after OnCreate, while SetScrollSizes or a size change may come earlier.
    if (!m_horizontal || !m_vertical || !m_corner)
        return;
    CRect client;
    GetClientRect(&client);
    const bool horizontal = HasHorizontalBar();
    const bool vertical = HasVerticalBar();
    // setRange and setValue can both emit valueChanged. Without the flag, a value clipped by a new
    // range would come back as a scroll before the real position is written.
    m_updatingBars = true;
    // Each bar ends where the other begins, leaving the corner square free when both show.
    const int barW = vertical ? kScrollBarSize : 0;
    const int barH = horizontal ? kScrollBarSize : 0;
    m_horizontal->setVisible(horizontal);
    m_vertical->setVisible(vertical);
    m_corner->setVisible(horizontal && vertical);
    if (horizontal && vertical)
        m_corner->setGeometry(
            client.Width() - kScrollBarSize, client.Height() - kScrollBarSize, kScrollBarSize, kScrollBarSize);
    if (horizontal) {
        m_horizontal->setGeometry(0, client.Height() - kScrollBarSize, client.Width() - barW, kScrollBarSize);
        // The same upper limit as in ScrollToPosition, so the stored position fits the range. The
        // range is set before the value, which Qt would otherwise clip to the old range.
        m_horizontal->setRange(0, std::max<int>(0, m_total.cx - client.Width() + barW));
        m_horizontal->setPageStep(std::max<int>(client.Width() - barW, 1));
        m_horizontal->setSingleStep(std::max<int>(m_line.cx, 1));
        m_horizontal->setValue(m_position.x);
    }
    if (vertical) {
        m_vertical->setGeometry(client.Width() - kScrollBarSize, 0, kScrollBarSize, client.Height() - barH);
        m_vertical->setRange(0, std::max<int>(0, m_total.cy - client.Height() + barH));
        m_vertical->setPageStep(std::max<int>(client.Height() - barH, 1));
        m_vertical->setSingleStep(std::max<int>(m_line.cy, 1));
        m_vertical->setValue(m_position.y);
    }
    m_updatingBars = false;
}

void CScrollView::OnPrepareDC(CDC* dc)
{
    if (!dc)
        return;
    dc->SetMapMode(m_mapMode);
    // With a position of 300, the area's point 300 is drawn at client pixel 0.
    dc->SetViewportOrg(-m_position.x, -m_position.y);
}
