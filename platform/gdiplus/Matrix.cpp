/*
 * Keeps an affine transform in one QTransform. Moves, scales, turns and products each become a
 * QTransform that Combine multiplies in on the side the order asks for, while Reset, Invert and
 * SetElements replace the stored one.
 */
#include "platform/gdiplus/Matrix.h"

#include <cmath>

namespace Gdiplus {

// With a stored translation by (10, 0), a prepended scale by 2 takes (1, 0) to (12, 0), an
// appended one takes it to (22, 0).
Status Matrix::Combine(const QTransform& t, MatrixOrder order)
{
    // With row vectors, a*b applies a first.
    m_t = order == MatrixOrderPrepend ? t * m_t : m_t * t;
    return Ok;
}

Status Matrix::Translate(REAL dx, REAL dy, MatrixOrder order)
{
    return Combine(QTransform::fromTranslate(dx, dy), order);
}

Status Matrix::Scale(REAL sx, REAL sy, MatrixOrder order) { return Combine(QTransform::fromScale(sx, sy), order); }

Status Matrix::Rotate(REAL angle, MatrixOrder order)
{
    if (!std::isfinite(angle))
        return InvalidParameter;
    QTransform r;
    r.rotate(angle);
    return Combine(r, order);
}

Status Matrix::RotateAt(REAL angle, const PointF& centre, MatrixOrder order)
{
    if (!std::isfinite(angle))
        return InvalidParameter;
    QTransform r;
    r.rotate(angle);
    // Moves the centre to the origin, turns, then moves it back, so the centre itself stays in
    // place.
    const QTransform about
        = QTransform::fromTranslate(-centre.X, -centre.Y) * r * QTransform::fromTranslate(centre.X, centre.Y);
    return Combine(about, order);
}

Status Matrix::Multiply(const Matrix* other, MatrixOrder order)
{
    if (!other)
        return InvalidParameter;
    return Combine(other->m_t, order);
}

Status Matrix::Reset()
{
    m_t = QTransform();
    return Ok;
}

Status Matrix::Invert()
{
    bool invertible = false;
    // Qt returns the identity for a singular matrix, so the flag is checked before the stored
    // transform is replaced.
    const QTransform inverse = m_t.inverted(&invertible);
    if (!invertible)
        return InvalidParameter;
    m_t = inverse;
    return Ok;
}

Status Matrix::GetElements(REAL* m) const
{
    if (!m)
        return InvalidParameter;
    // The caller's array needs room for six values, in the order SetElements takes them.
    m[0] = static_cast<REAL>(m_t.m11());
    m[1] = static_cast<REAL>(m_t.m12());
    m[2] = static_cast<REAL>(m_t.m21());
    m[3] = static_cast<REAL>(m_t.m22());
    m[4] = static_cast<REAL>(m_t.dx());
    m[5] = static_cast<REAL>(m_t.dy());
    return Ok;
}

Status Matrix::SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
{
    m_t = QTransform(m11, m12, m21, m22, dx, dy);
    return Ok;
}

Status Matrix::TransformPoints(PointF* points, INT count) const
{
    // A count of zero succeeds, but a null array is refused even then.
    if (!points || count < 0)
        return InvalidParameter;
    for (INT i = 0; i < count; ++i) {
        const QPointF p = m_t.map(QPointF(points[i].X, points[i].Y));
        points[i] = PointF(static_cast<REAL>(p.x()), static_cast<REAL>(p.y()));
    }
    return Ok;
}

} // namespace Gdiplus
