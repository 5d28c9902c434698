#pragma once
// CScrollView: a view over a document area larger than its window. It keeps the total size of
// the area, the scroll position and the mapping mode, shows scroll bars when the area does not
// fit, scrolls with the bars and the mouse wheel, and prepares device contexts so that drawing
// in the area's coordinates lands at the right place of the client area.

#include "platform/base/Point.h"
#include "platform/base/Size.h"
#include "platform/ui/View.h"

#include <memory>
#include <utility>

class CDC;
class QScrollBar;
class QWidget;

class CScrollView : public CView {
public:
    // Scroll messages and their codes (class members, so that the window layer may declare
    // the same names for all windows).
    static constexpr UINT WM_HSCROLL = 0x0114;
    static constexpr UINT WM_VSCROLL = 0x0115;
    static constexpr UINT SB_LINEUP = 0;
    static constexpr UINT SB_LINEDOWN = 1;
    static constexpr UINT SB_PAGEUP = 2;
    static constexpr UINT SB_PAGEDOWN = 3;
    static constexpr UINT SB_THUMBTRACK = 5;
    static constexpr UINT SB_ENDSCROLL = 8;

    CScrollView();
    ~CScrollView() override;

    // The area's mapping mode and size in device pixels (MM_TEXT) or logical units; page and
    // line are the steps of a page and a line scroll (0: a tenth and a hundredth of the area).
    void SetScrollSizes(int mapMode, CSize total, CSize page = CSize(0, 0), CSize line = CSize(0, 0));
    CSize GetTotalSize() const { return m_total; }
    int GetMapMode() const { return m_mapMode; }
    // The client pixel of the area shown at the window's top-left corner.
    CPoint GetScrollPosition() const { return m_position; }
    // Clamps the position into the area and scrolls there (the whole client area is repainted).
    void ScrollToPosition(CPoint position);
    // Whether the area overflows the client area in each direction.
    bool HasHorizontalBar() const;
    bool HasVerticalBar() const;
    static constexpr int kScrollBarSize = 16;

    // Sets the viewport origin to the negative scroll position (MM_TEXT mapping); a derived
    // view adds its own mapping.
    virtual void OnPrepareDC(CDC* dc);
    // Called on every scroll bar or wheel change with the old position, before the repaint.
    virtual void OnScrolled(CPoint oldPosition) { (void)oldPosition; }

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void OnHScroll(UINT code, UINT position);
    virtual void OnVScroll(UINT code, UINT position);

private:
    class CWheelFilter;
    void UpdateBars();
    std::pair<bool, bool> NeededBars() const; // horizontal, vertical
    void ScrollBy(int dx, int dy);

    int m_mapMode = 1; // MM_TEXT
    CSize m_total { 0, 0 };
    CSize m_page { 0, 0 };
    CSize m_line { 0, 0 };
    CPoint m_position { 0, 0 };
    QScrollBar* m_horizontal = nullptr;
    QScrollBar* m_vertical = nullptr;
    QWidget* m_corner = nullptr;
    std::unique_ptr<CWheelFilter> m_wheelFilter;
    bool m_updatingBars = false;
};
