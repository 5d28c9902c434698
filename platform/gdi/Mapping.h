#pragma once
// The coordinate mapping of a device context: mapping mode, window and
// viewport origins and extents, and the world transform of GM_ADVANCED.
// A logical point goes through the world transform, then through the page
// mapping  device = (world - windowOrg) * viewportExt / windowExt + viewportOrg
// per axis, and is rounded to the nearest device pixel.

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <QTransform>

class CMapping {
public:
    // The device's size in pixels and millimetres sets the extents of the
    // metric and English mapping modes.
    void SetDeviceMetrics(int widthPixels, int heightPixels, int widthMm, int heightMm);

    int GetMapMode() const { return m_mode; }
    // Returns the previous mode, 0 for an unknown one (nothing changes).
    int SetMapMode(int mode);

    POINT GetWindowOrg() const { return m_windowOrg; }
    POINT GetViewportOrg() const { return m_viewportOrg; }
    SIZE GetWindowExt() const { return m_windowExt; }
    SIZE GetViewportExt() const { return m_viewportExt; }

    void SetWindowOrg(int x, int y) { m_windowOrg = { x, y }; }
    void SetViewportOrg(int x, int y) { m_viewportOrg = { x, y }; }
    void OffsetWindowOrg(int dx, int dy);
    void OffsetViewportOrg(int dx, int dy);
    // Only the isotropic and anisotropic modes take extents; a zero extent is refused.
    bool SetWindowExt(int cx, int cy);
    bool SetViewportExt(int cx, int cy);
    // Multiplies the extents by xNum/xDenom and yNum/yDenom as GDI's scaling calls do.
    bool ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    bool ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);

    int GetGraphicsMode() const { return m_graphicsMode; }
    int SetGraphicsMode(int mode);
    XFORM GetWorldTransform() const { return m_world; }
    // Refused unless the graphics mode is GM_ADVANCED.
    bool SetWorldTransform(const XFORM& xf);
    bool ModifyWorldTransform(const XFORM* xf, DWORD mode);

    // The whole logical-to-device transform as Qt applies it to painting.
    QTransform DeviceTransform() const;
    QTransform PageTransform() const;
    QTransform WorldTransform() const;

    POINT LPtoDP(POINT p) const;
    POINT DPtoLP(POINT p) const;
    // Sizes convert by the page scale only (origins do not move a size).
    SIZE LPtoDP(SIZE s) const;
    SIZE DPtoLP(SIZE s) const;

    // Rounds a device coordinate to a pixel; values beyond the 32-bit range
    // saturate and NaN gives 0, so malformed input cannot overflow.
    static LONG RoundCoordinate(double v);

private:
    void ApplyFixedExtents();
    void AdjustIsotropic();

    int m_mode = 1; // MM_TEXT
    POINT m_windowOrg {};
    POINT m_viewportOrg {};
    SIZE m_windowExt { 1, 1 };
    SIZE m_viewportExt { 1, 1 };
    int m_graphicsMode = 1; // GM_COMPATIBLE
    XFORM m_world {};
    int m_widthPixels = 1;
    int m_heightPixels = 1;
    int m_widthMm = 1;
    int m_heightMm = 1;
};

QTransform ToQTransform(const XFORM& xf);
XFORM ToXform(const QTransform& t);
