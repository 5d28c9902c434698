/*
 * Implements regions on top of QRegion, with a separate flag that tells a created but empty region
 * from one that does not exist. The creation methods replace both, and CombineRgn writes its
 * result into the object it is called on.
 */
#include "platform/gdi/Rgn.h"

#include "platform/gdi/GdiConstants.h"

#include <QPolygon>

#include <algorithm>

QRect RectFromCorners(int left, int top, int right, int bottom)
{
    // Corners may come in either order: (10, 20, 4, 8) becomes left 4, top 8, width 6, height 12.
    const int l = std::min(left, right);
    const int r = std::max(left, right);
    const int t = std::min(top, bottom);
    const int b = std::max(top, bottom);
    // Clamp so that width and height stay within int.
    const long long w = static_cast<long long>(r) - l;
    // The differences are taken in 64 bits because two int corners can lie further apart than an
    // int can hold.
    const long long h = static_cast<long long>(b) - t;
    return QRect(l, t, static_cast<int>(std::min<long long>(w, 0x3FFFFFFF)),
        static_cast<int>(std::min<long long>(h, 0x3FFFFFFF)));
}

int CRgn::KindOf(const QRegion& region)
{
    if (region.isEmpty())
        return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool CRgn::CreateRectRgn(int left, int top, int right, int bottom)
{
    m_region = QRegion(RectFromCorners(left, top, right, bottom));
    m_created = true;
    return true;
}

bool CRgn::CreateRectRgnIndirect(const RECT* rect)
{
    if (!rect)
        return false;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

bool CRgn::CreateEllipticRgn(int left, int top, int right, int bottom)
{
    m_region = QRegion(RectFromCorners(left, top, right, bottom), QRegion::Ellipse);
    m_created = true;
    return true;
}

bool CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    if (!points || count < 2)
        return false;
    QPolygon polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i)
        polygon << QPoint(points[i].x, points[i].y);
    // A fill mode other than WINDING counts as even-odd. The two differ where an outline overlaps
    // itself: the centre of a five-pointed star drawn in one stroke is covered with winding and a
    // hole with even-odd.
    m_region = QRegion(polygon, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    m_created = true;
    return true;
}

bool CRgn::CreateFromQRegion(const QRegion& region)
{
    m_region = region;
    m_created = true;
    return true;
}

void CRgn::SetRectRgn(int left, int top, int right, int bottom) { CreateRectRgn(left, top, right, bottom); }

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    // RGN_COPY ignores b, so CopyRgn can pass null. Errors leave this region unchanged.
    if (!a || (mode != RGN_COPY && !b))
        return RGN_ERROR;
    // Either operand may be this object, since each Qt operation builds a new region before the
    // assignment.
    switch (mode) {
    case RGN_AND:
        m_region = a->m_region.intersected(b->m_region);
        break;
    case RGN_OR:
        m_region = a->m_region.united(b->m_region);
        break;
    case RGN_XOR:
        m_region = a->m_region.xored(b->m_region);
        break;
    case RGN_DIFF:
        m_region = a->m_region.subtracted(b->m_region);
        break;
    case RGN_COPY:
        m_region = a->m_region;
        break;
    default:
        return RGN_ERROR;
    }
    m_created = true;
    return KindOf(m_region);
}

int CRgn::CopyRgn(const CRgn* source) { return CombineRgn(source, nullptr, RGN_COPY); }

int CRgn::OffsetRgn(int dx, int dy)
{
    if (!m_created)
        return RGN_ERROR;
    m_region.translate(dx, dy);
    return KindOf(m_region);
}

int CRgn::GetRgnBox(RECT* out) const
{
    if (!m_created || !out)
        return RGN_ERROR;
    const QRect box = m_region.boundingRect();
    if (box.isEmpty())
        *out = RECT {};
    else
        *out = RECT { box.left(), box.top(), box.left() + box.width(), box.top() + box.height() };
    return KindOf(m_region);
}

bool CRgn::PtInRegion(int x, int y) const { return m_region.contains(QPoint(x, y)); }

bool CRgn::RectInRegion(const RECT* rect) const
{
    if (!rect)
        return false;
    // True as soon as the rectangle shares a pixel with the region; it need not lie wholly inside.
    return m_region.intersects(RectFromCorners(rect->left, rect->top, rect->right, rect->bottom));
}

bool CRgn::EqualRgn(const CRgn* other) const { return other && m_region == other->m_region; }

bool CRgn::DeleteObject()
{
    // Returns whether a region existed, so a second call gives false.
    const bool had = m_created;
    m_region = QRegion();
    m_created = false;
    return had;
}
