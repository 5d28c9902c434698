/*
 * Converts points and sizes between logical and device coordinates. The setters maintain one
 * shared state of mode, origins, extents and world transform, and the conversions read it without
 * changing it. ApplyFixedExtents derives the extents from the device metrics in the fixed-scale
 * modes, while AdjustIsotropic evens out the two axes after an extent changes in isotropic mode.
 * Every path that writes an extent keeps it nonzero, because the conversions divide by the
 * extents.
 */
#include "platform/gdi/Mapping.h"

#include "platform/base/RoundToInt.h"
#include "platform/gdi/GdiConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

QTransform ToQTransform(const XFORM& xf) { return QTransform(xf.eM11, xf.eM12, xf.eM21, xf.eM22, xf.eDx, xf.eDy); }

// Narrows Qt's doubles to float, so precision can be lost, and leaves out the perspective column.
XFORM ToXform(const QTransform& t)
{
    return XFORM { static_cast<float>(t.m11()), static_cast<float>(t.m12()), static_cast<float>(t.m21()),
        static_cast<float>(t.m22()), static_cast<float>(t.dx()), static_cast<float>(t.dy()) };
}

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
LONG CMapping::RoundCoordinate(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::floor(v + 0.5);
    // The limits are tested before the cast, since converting an out-of-range double to an integer
    // is undefined behaviour.
    if (r >= static_cast<double>(std::numeric_limits<LONG>::max()))
        return std::numeric_limits<LONG>::max();
    if (r <= static_cast<double>(std::numeric_limits<LONG>::min()))
        return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(r);
}

void CMapping::SetDeviceMetrics(int widthPixels, int heightPixels, int widthMm, int heightMm)
{
    // Non-positive metrics become 1, which keeps the extents derived from them nonzero.
    m_widthPixels = widthPixels > 0 ? widthPixels : 1;
    m_heightPixels = heightPixels > 0 ? heightPixels : 1;
    m_widthMm = widthMm > 0 ? widthMm : 1;
    m_heightMm = heightMm > 0 ? heightMm : 1;
    // Only the fixed-scale modes follow new metrics at once; text, isotropic and anisotropic keep
    // their present extents.
    if (m_mode >= MM_LOMETRIC && m_mode <= MM_TWIPS)
        ApplyFixedExtents();
}

int CMapping::SetMapMode(int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    const int previous = m_mode;
    m_mode = mode;
    if (mode == MM_TEXT) {
        m_windowExt = { 1, 1 };
        m_viewportExt = { 1, 1 };
    } else if (mode == MM_ISOTROPIC) {
        // Isotropic starts from the metric extents, as GDI does.
        m_mode = MM_LOMETRIC;
        // ApplyFixedExtents picks its scale from m_mode and does nothing for MM_ISOTROPIC, hence
        // the temporary mode around this call.
        ApplyFixedExtents();
        m_mode = MM_ISOTROPIC;
    } else if (mode != MM_ANISOTROPIC) {
        ApplyFixedExtents();
    }
    // Anisotropic keeps the extents of the previous mode.
    return previous;
}

void CMapping::ApplyFixedExtents()
{
    double unitsPerMm = 10;
    switch (m_mode) {
    case MM_LOMETRIC:
        unitsPerMm = 10;
        break;
    case MM_HIMETRIC:
        unitsPerMm = 100;
        break;
    case MM_LOENGLISH:
        unitsPerMm = 100 / 25.4;
        break;
    case MM_HIENGLISH:
        unitsPerMm = 1000 / 25.4;
        break;
    case MM_TWIPS:
        unitsPerMm = 1440 / 25.4;
        break;
    default:
        return;
    }
    // For a device 320 mm and 1920 pixels wide, MM_LOMETRIC gives a window extent of 3200 and a
    // viewport extent of 1920, so ten units (1 mm) cover 6 pixels. The negated height makes
    // logical y grow upwards while device y grows downwards.
    m_windowExt = { RoundCoordinate(m_widthMm * unitsPerMm), RoundCoordinate(m_heightMm * unitsPerMm) };
    m_viewportExt = { m_widthPixels, -m_heightPixels };
}

void CMapping::AdjustIsotropic()
{
    if (m_mode != MM_ISOTROPIC)
        return;
    // Shrink the viewport extent on the axis with the larger scale so that
    // both axes map one logical unit to the same device length.
    const double sx = std::fabs(static_cast<double>(m_viewportExt.cx) / m_windowExt.cx);
    const double sy = std::fabs(static_cast<double>(m_viewportExt.cy) / m_windowExt.cy);
    // With window 100 x 100 and viewport 200 x 50, sx is 2 and sy is 0.5, so the viewport width
    // becomes 100 * 0.5 = 50. The sign is kept because it carries the axis direction, and the
    // minimum of 1 keeps the extent usable as a divisor.
    if (sx > sy) {
        const double cx = std::fabs(static_cast<double>(m_windowExt.cx)) * sy;
        m_viewportExt.cx = (m_viewportExt.cx < 0 ? -1 : 1) * std::max<LONG>(1, RoundCoordinate(cx));
    } else if (sy > sx) {
        const double cy = std::fabs(static_cast<double>(m_windowExt.cy)) * sx;
        m_viewportExt.cy = (m_viewportExt.cy < 0 ? -1 : 1) * std::max<LONG>(1, RoundCoordinate(cy));
    }
}

void CMapping::OffsetWindowOrg(int dx, int dy)
{
    // The sum is formed in 64 bits to avoid signed overflow; the cast back does not saturate as
    // RoundCoordinate does.
    m_windowOrg.x = static_cast<LONG>(static_cast<std::int64_t>(m_windowOrg.x) + dx);
    m_windowOrg.y = static_cast<LONG>(static_cast<std::int64_t>(m_windowOrg.y) + dy);
}

void CMapping::OffsetViewportOrg(int dx, int dy)
{
    m_viewportOrg.x = static_cast<LONG>(static_cast<std::int64_t>(m_viewportOrg.x) + dx);
    m_viewportOrg.y = static_cast<LONG>(static_cast<std::int64_t>(m_viewportOrg.y) + dy);
}

bool CMapping::SetWindowExt(int cx, int cy)
{
    if (m_mode != MM_ISOTROPIC && m_mode != MM_ANISOTROPIC)
        return true; // accepted and ignored, as GDI does in the fixed modes
    if (cx == 0 || cy == 0)
        return false;
    // In isotropic mode this can shrink the stored viewport extent, and a later call starts from
    // the shrunk value. Callers therefore set the window extent first and the viewport extent
    // second.
    m_windowExt = { cx, cy };
    AdjustIsotropic();
    return true;
}

bool CMapping::SetViewportExt(int cx, int cy)
{
    if (m_mode != MM_ISOTROPIC && m_mode != MM_ANISOTROPIC)
        return true;
    if (cx == 0 || cy == 0)
        return false;
    m_viewportExt = { cx, cy };
    AdjustIsotropic();
    return true;
}

static bool ScaleExtent(SIZE& ext, int xNum, int xDenom, int yNum, int yDenom)
{
    if (xDenom == 0 || yDenom == 0)
        return false;
    // The 64-bit product cannot overflow, and the division truncates: 100 * 1 / 3 gives 33. A
    // result of zero (5 * 1 / 10) or one beyond LONG is refused, and ext is written only after
    // both axes pass.
    const std::int64_t cx = static_cast<std::int64_t>(ext.cx) * xNum / xDenom;
    const std::int64_t cy = static_cast<std::int64_t>(ext.cy) * yNum / yDenom;
    if (cx == 0 || cy == 0 || cx != static_cast<LONG>(cx) || cy != static_cast<LONG>(cy))
        return false;
    ext = { static_cast<LONG>(cx), static_cast<LONG>(cy) };
    return true;
}

bool CMapping::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom)
{
    if (m_mode != MM_ISOTROPIC && m_mode != MM_ANISOTROPIC)
        return true;
    if (!ScaleExtent(m_windowExt, xNum, xDenom, yNum, yDenom))
        return false;
    AdjustIsotropic();
    return true;
}

bool CMapping::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom)
{
    if (m_mode != MM_ISOTROPIC && m_mode != MM_ANISOTROPIC)
        return true;
    if (!ScaleExtent(m_viewportExt, xNum, xDenom, yNum, yDenom))
        return false;
    AdjustIsotropic();
    return true;
}

int CMapping::SetGraphicsMode(int mode)
{
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED)
        return 0;
    if (mode == GM_COMPATIBLE) {
        // GDI refuses to leave the advanced mode while a transform is set.
        const XFORM& w = m_world;
        // Together with the mode check in SetWorldTransform, this keeps m_world at identity
        // whenever the mode is GM_COMPATIBLE. Callers reset it with MWT_IDENTITY before switching
        // back.
        if (w.eM11 != 1 || w.eM12 != 0 || w.eM21 != 0 || w.eM22 != 1 || w.eDx != 0 || w.eDy != 0)
            return 0;
    }
    const int previous = m_graphicsMode;
    m_graphicsMode = mode;
    return previous;
}

bool CMapping::SetWorldTransform(const XFORM& xf)
{
    if (m_graphicsMode != GM_ADVANCED)
        return false;
    // A singular or non-finite transform would map everything to nowhere.
    const double det = static_cast<double>(xf.eM11) * xf.eM22 - static_cast<double>(xf.eM12) * xf.eM21;
    // For example, rows (2, 4) and (1, 2) give 2 * 2 - 4 * 1 = 0: they flatten the plane onto a
    // line and could not be undone by DPtoLP. A non-finite matrix element also makes det
    // non-finite, so only the offsets need their own test.
    if (!std::isfinite(det) || det == 0 || !std::isfinite(xf.eDx) || !std::isfinite(xf.eDy))
        return false;
    m_world = xf;
    return true;
}

bool CMapping::ModifyWorldTransform(const XFORM* xf, DWORD mode)
{
    if (m_graphicsMode != GM_ADVANCED)
        return false;
    // Identity is handled before the null check because it does not read xf.
    if (mode == MWT_IDENTITY) {
        m_world = XFORM {};
        return true;
    }
    if (!xf)
        return false;
    // The order matters: if the current transform adds 10 and the change doubles, the left product
    // maps x to 2x + 10 and the right one to 2x + 20. Both go through SetWorldTransform, so an
    // unusable product leaves m_world as it was.
    const QTransform current = ToQTransform(m_world);
    const QTransform change = ToQTransform(*xf);
    if (mode == MWT_LEFTMULTIPLY)
        return SetWorldTransform(ToXform(change * current)); // change applies first
    if (mode == MWT_RIGHTMULTIPLY)
        return SetWorldTransform(ToXform(current * change));
    return false;
}

QTransform CMapping::WorldTransform() const { return ToQTransform(m_world); }

QTransform CMapping::PageTransform() const
{
    const double sx = static_cast<double>(m_viewportExt.cx) / m_windowExt.cx;
    const double sy = static_cast<double>(m_viewportExt.cy) / m_windowExt.cy;
    // The origins fold into one offset per axis. With window origin 10, viewport origin 5 and
    // scale 2 the offset is 5 - 20 = -15, so logical 10 lands on device 5.
    return QTransform(sx, 0, 0, sy, m_viewportOrg.x - m_windowOrg.x * sx, m_viewportOrg.y - m_windowOrg.y * sy);
}

// The world transform can be applied without checking the graphics mode, since it is identity in
// GM_COMPATIBLE.
QTransform CMapping::DeviceTransform() const { return WorldTransform() * PageTransform(); }

POINT CMapping::LPtoDP(POINT p) const
{
    double x = p.x;
    double y = p.y;
    if (m_graphicsMode == GM_ADVANCED) {
        // Both results are computed before x and y are overwritten, as each needs the two original
        // values.
        const double wx = x * m_world.eM11 + y * m_world.eM21 + m_world.eDx;
        const double wy = x * m_world.eM12 + y * m_world.eM22 + m_world.eDy;
        x = wx;
        y = wy;
    }
    // Rounding happens once, at the end, so the world and page steps do not add separate rounding
    // errors.
    const double dx = (x - m_windowOrg.x) * m_viewportExt.cx / m_windowExt.cx + m_viewportOrg.x;
    const double dy = (y - m_windowOrg.y) * m_viewportExt.cy / m_windowExt.cy + m_viewportOrg.y;
    return { RoundCoordinate(dx), RoundCoordinate(dy) };
}

POINT CMapping::DPtoLP(POINT p) const
{
    // Undoes LPtoDP in reverse order, page mapping first and world transform second. Because both
    // directions round, a round trip need not return the starting point when several logical units
    // share a pixel.
    double x = (static_cast<double>(p.x) - m_viewportOrg.x) * m_windowExt.cx / m_viewportExt.cx + m_windowOrg.x;
    double y = (static_cast<double>(p.y) - m_viewportOrg.y) * m_windowExt.cy / m_viewportExt.cy + m_windowOrg.y;
    if (m_graphicsMode == GM_ADVANCED) {
        bool invertible = false;
        const QTransform inverse = WorldTransform().inverted(&invertible);
        // If Qt reports no inverse, the result stays in world coordinates.
        if (invertible) {
            const QPointF w = inverse.map(QPointF(x, y));
            x = w.x();
            y = w.y();
        }
    }
    return { RoundCoordinate(x), RoundCoordinate(y) };
}

// Sizes scale by the extents' magnitudes and round as MulDiv does (halves away from zero, -1
// when it cannot answer), the way the class library converts sizes.
SIZE CMapping::LPtoDP(SIZE s) const
{
    // Magnitudes keep a positive height positive in modes whose y axis is flipped. Halves differ
    // from the point overload: -7 at scale 1/2 gives -4 here, but -3 through RoundCoordinate.
    return { RoundedMulDiv(s.cx, std::abs(m_viewportExt.cx), std::abs(m_windowExt.cx)),
        RoundedMulDiv(s.cy, std::abs(m_viewportExt.cy), std::abs(m_windowExt.cy)) };
}

SIZE CMapping::DPtoLP(SIZE s) const
{
    return { RoundedMulDiv(s.cx, std::abs(m_windowExt.cx), std::abs(m_viewportExt.cx)),
        RoundedMulDiv(s.cy, std::abs(m_windowExt.cy), std::abs(m_viewportExt.cy)) };
}
