#pragma once
// The brush family: solid, hatch (8x8 patterns aligned to device pixels),
// linear gradient and texture. Each turns itself into a Qt brush for the
// transform in effect when it fills.

#include "platform/gdiplus/GdiplusTypes.h"

#include <QBrush>
#include <QImage>

#include <memory>

namespace Gdiplus {

class Image;

class Brush {
public:
    virtual ~Brush() = default;
    // worldToDevice is the full transform the painter applies when filling.
    virtual QBrush ToQBrush(const QTransform& worldToDevice) const = 0;
    Status GetLastStatus() const { return m_status; }

protected:
    Status m_status = Ok;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& colour)
        : m_colour(colour)
    {
    }
    Status SetColor(const Color& colour)
    {
        m_colour = colour;
        return Ok;
    }
    Status GetColor(Color* colour) const;
    QBrush ToQBrush(const QTransform&) const override { return QBrush(m_colour.ToQColor()); }

private:
    Color m_colour;
};

class HatchBrush : public Brush {
public:
    HatchBrush(HatchStyle style, const Color& foreColour, const Color& backColour = Color(0xFF000000));
    HatchStyle GetHatchStyle() const { return m_style; }
    QBrush ToQBrush(const QTransform& worldToDevice) const override;
    // True where the foreground shows in the style's 8x8 cell.
    static bool CellSet(HatchStyle style, int x, int y);

private:
    HatchStyle m_style;
    Color m_fore;
    Color m_back;
};

class LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(const RectF& rect, const Color& colour1, const Color& colour2, LinearGradientMode mode);
    LinearGradientBrush(const PointF& point1, const PointF& point2, const Color& colour1, const Color& colour2);
    Status SetWrapMode(WrapMode mode)
    {
        m_wrap = mode;
        return Ok;
    }
    WrapMode GetWrapMode() const { return m_wrap; }
    QBrush ToQBrush(const QTransform& worldToDevice) const override;

private:
    QPointF m_start;
    QPointF m_end;
    Color m_colour1;
    Color m_colour2;
    WrapMode m_wrap = WrapModeTile;
};

class TextureBrush : public Brush {
public:
    TextureBrush(const Image* image, WrapMode mode = WrapModeTile);
    WrapMode GetWrapMode() const { return m_wrap; }
    Status SetWrapMode(WrapMode mode);
    // Places the picture's origin in world coordinates (tiles start there).
    Status SetTransform(const QTransform& t)
    {
        m_transform = t;
        return Ok;
    }
    const QTransform& Transform() const { return m_transform; }
    QBrush ToQBrush(const QTransform& worldToDevice) const override;
    // The picture itself (a clamped texture paints it once, not as a tile).
    const QImage& Picture() const { return m_picture; }

private:
    void BuildTile();
    QImage m_picture;
    QImage m_tile;
    WrapMode m_wrap;
    QTransform m_transform;
};

} // namespace Gdiplus
