/*
 * Keeps the pen's settings as they were given and interprets them only in ToQPen, which builds a
 * new QPen on each call.
 */
#include "platform/gdiplus/Pen.h"

#include <cmath>

namespace Gdiplus {

Status Pen::GetColor(Color* colour) const
{
    if (!colour)
        return InvalidParameter;
    *colour = m_colour;
    return Ok;
}

// The third argument is accepted but has no effect.
Status Pen::SetLineCap(LineCap start, LineCap end, int)
{
    m_startCap = start;
    m_endCap = end;
    return Ok;
}

QPen Pen::ToQPen() const
{
    QPen pen(m_colour.ToQColor());
    // A NaN or infinite width counts as zero, and so takes the cosmetic branch too.
    const REAL width = std::isfinite(m_width) ? m_width : 0;
    if (width <= 0) {
        // A zero width is the thinnest line the device can draw.
        pen.setCosmetic(true);
        // A cosmetic width is in device pixels, so the line stays one pixel wide under any scale.
        pen.setWidthF(1.0);
    } else {
        pen.setWidthF(width);
    }
    const auto cap = [](LineCap c) {
        switch (c) {
        case LineCapRound:
            return Qt::RoundCap;
        case LineCapSquare:
            return Qt::SquareCap;
        default:
            return Qt::FlatCap;
        }
    };
    // With no round end the start cap alone decides: a flat start and a square end give a flat
    // pen.
    pen.setCapStyle(m_startCap == LineCapRound || m_endCap == LineCapRound ? Qt::RoundCap : cap(m_startCap));
    switch (m_join) {
    case LineJoinRound:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    case LineJoinBevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    default:
        pen.setJoinStyle(Qt::MiterJoin);
        break;
    }
    switch (m_dash) {
    case DashStyleDash:
        pen.setStyle(Qt::DashLine);
        break;
    case DashStyleDot:
        pen.setStyle(Qt::DotLine);
        break;
    case DashStyleDashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case DashStyleDashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    // Any other style keeps the solid line a new QPen starts with.
    default:
        break;
    }
    return pen;
}

} // namespace Gdiplus
