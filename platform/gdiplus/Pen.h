#pragma once
// Pen: colour, width in world units, caps, join and dash style.

#include "platform/gdiplus/GdiplusTypes.h"

#include <QPen>

namespace Gdiplus {

class Pen {
public:
    explicit Pen(const Color& colour, REAL width = 1.0f)
        : m_colour(colour)
        , m_width(width)
    {
    }

    Status SetColor(const Color& colour)
    {
        m_colour = colour;
        return Ok;
    }
    Status GetColor(Color* colour) const;
    Status SetWidth(REAL width)
    {
        m_width = width;
        return Ok;
    }
    REAL GetWidth() const { return m_width; }
    Status SetStartCap(LineCap cap)
    {
        m_startCap = cap;
        return Ok;
    }
    Status SetEndCap(LineCap cap)
    {
        m_endCap = cap;
        return Ok;
    }
    Status SetLineCap(LineCap start, LineCap end, int dashCap);
    Status SetLineJoin(LineJoin join)
    {
        m_join = join;
        return Ok;
    }
    Status SetDashStyle(DashStyle style)
    {
        m_dash = style;
        return Ok;
    }
    LineCap GetStartCap() const { return m_startCap; }
    LineCap GetEndCap() const { return m_endCap; }
    LineJoin GetLineJoin() const { return m_join; }
    DashStyle GetDashStyle() const { return m_dash; }

    // The Qt pen; Qt has one cap for both ends, so a round cap at either end
    // makes both round (the program only ever asks for both alike).
    QPen ToQPen() const;

private:
    Color m_colour;
    REAL m_width;
    LineCap m_startCap = LineCapFlat;
    LineCap m_endCap = LineCapFlat;
    LineJoin m_join = LineJoinMiter;
    DashStyle m_dash = DashStyleSolid;
};

} // namespace Gdiplus
