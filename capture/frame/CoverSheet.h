#pragma once
// CCoverSheet: a shade over the page view, like a sheet of paper laid over a projected page and
// pulled back to reveal it step by step. It covers the page up to a border the person drags; the
// border lies at the top, left, right or bottom of the shade, and the shade can be opaque or
// slightly see-through. Switched on, it covers the whole page. Its band carries a close handle,
// a menu handle (see-through share and border side) and a grip. The sheet draws in a layer of
// its own over the page view and takes the mouse presses that land on it; everything else
// reaches the page view as before. Border side and see-through share persist in the settings.

#include "platform/base/Rect.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>

class CWB2View;
class QWidget;

class CCoverSheet : public QObject {
public:
    static constexpr unsigned kCommand = 1811;
    // The menu's entries: see-through share 0, 10, 20, 30 %, then the border sides.
    enum : unsigned {
        kCmdTransparency0 = 1815,
        kCmdTransparency3 = 1818,
        kCmdBorderBottom = 1819,
        kCmdBorderTop = 1820,
        kCmdBorderLeft = 1821,
        kCmdBorderRight = 1823,
    };
    // Border angles in hundredths of a degree: where the border lies on the shade.
    enum : int { kTop = 0, kRight = 9000, kBottom = 18000, kLeft = -9000 };
    static constexpr int kHandleReach = 12;

    struct SSettings {
        std::function<int(const char16_t* name, int fallback)> readInt;
        std::function<void(const char16_t* name, int value)> writeInt;
    };

    CCoverSheet(CWB2View& view, SSettings settings);
    // Keeps the border side and the see-through share.
    ~CCoverSheet() override;

    void Toggle();
    bool IsShown() const { return m_shown; }
    // The page changed: the next show covers it whole.
    void ResetPosition();
    bool IsSeeThroughAndPlaced() const;
    void SetTransparency(int index);
    int GetTransparency() const { return m_transparency; }
    void SetBorderSide(int angle);
    int GetBorderSide() const { return m_angle; }
    // The shade's size along its axis in page units; -1 covers the whole page.
    int GetExtent() const { return m_extent; }
    // Alpha of the shade for a transparency index: 255, 237, 204, 173.
    static int AlphaOf(int index);
    // The shade and the band in page units, for the page size.
    CRect ShadeRect() const;
    CRect BandRect() const;
    // Handle centres in the view's client pixels.
    QPoint CloseHandle() const { return m_closeHandle; }
    QPoint MenuHandle() const { return m_menuHandle; }

    // Mouse in the view's client pixels; true when the sheet took it.
    bool OnLButtonDown(QPoint client);
    bool DragTo(QPoint client);
    bool EndDrag(QPoint client);
    bool IsDragging() const { return m_dragging; }

    // While the main window is in full screen the band shows the document and the page.
    std::function<bool()> isFullScreen;
    std::function<QString()> caption;
    // The menu handle's menu; returns the chosen command, 0 for none. Tests answer it.
    std::function<unsigned(QPoint screen)> runMenu;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class COverlay;
    friend class COverlay;
    CSize PageSize() const;
    int MaxExtent() const;
    int BandThickness() const;
    // Handles, grip and layer follow the page's place in the view.
    void UpdateGeometry();
    void Invalidate();
    bool OverSheet(QPoint client) const;
    QRect ToClient(const CRect& logical) const;
    void RunMenu(QPoint screen);

    CWB2View& m_view;
    SSettings m_settings;
    QPointer<COverlay> m_overlay;
    bool m_shown = false;
    int m_extent = -1;
    int m_transparency = 0;
    int m_angle = kTop;
    bool m_dragging = false;
    float m_dragStart = 0;
    int m_startExtent = 0;
    QPoint m_closeHandle;
    QPoint m_menuHandle;
    QRect m_grip;
};
