#pragma once
// CRgn: a set of device pixels (regions are kept in device coordinates).

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiObject.h"

#include <QRegion>

#include <memory>

class CRgn;
using HRGN = CRgn*;

class CRgn : public CGdiObject {
public:
    CRgn() = default;

    bool CreateRectRgn(int left, int top, int right, int bottom);
    bool CreateRectRgnIndirect(const RECT* rect);
    bool CreateEllipticRgn(int left, int top, int right, int bottom);
    // fillMode ALTERNATE or WINDING.
    bool CreatePolygonRgn(const POINT* points, int count, int fillMode);
    bool CreateFromQRegion(const QRegion& region);
    void SetRectRgn(int left, int top, int right, int bottom);

    // RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY; returns the kind of the
    // result (NULLREGION, SIMPLEREGION, COMPLEXREGION) or 0 on error.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int CopyRgn(const CRgn* source);
    int OffsetRgn(int dx, int dy);
    int GetRgnBox(RECT* out) const;
    bool PtInRegion(int x, int y) const;
    bool RectInRegion(const RECT* rect) const;
    bool EqualRgn(const CRgn* other) const;

    bool IsCreated() const override { return m_created; }
    bool DeleteObject() override;
    const QRegion& Region() const { return m_region; }

    static int KindOf(const QRegion& region);

private:
    QRegion m_region;
    bool m_created = false;
};

// Normalised rectangle of two corners as a Qt rectangle; right and bottom
// are exclusive, as GDI's.
QRect RectFromCorners(int left, int top, int right, int bottom);
