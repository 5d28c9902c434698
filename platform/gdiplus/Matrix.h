#pragma once
// Matrix: an affine transform x' = x*m11 + y*m21 + dx, y' = x*m12 + y*m22 + dy.
// Prepend applies the new operation before the current transform, Append after.

#include "platform/gdiplus/GdiplusTypes.h"

#include <QTransform>

namespace Gdiplus {

class Matrix {
public:
    Matrix() = default;
    Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
        : m_t(m11, m12, m21, m22, dx, dy)
    {
    }
    explicit Matrix(const QTransform& t)
        : m_t(t)
    {
    }

    Status Translate(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status Scale(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    // Degrees, clockwise on a y-down surface.
    Status Rotate(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status RotateAt(REAL angle, const PointF& centre, MatrixOrder order = MatrixOrderPrepend);
    Status Multiply(const Matrix* other, MatrixOrder order = MatrixOrderPrepend);
    Status Reset();
    Status Invert();
    bool IsInvertible() const { return m_t.isInvertible(); }
    bool IsIdentity() const { return m_t.isIdentity(); }
    Status GetElements(REAL* m) const;
    Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
    Status TransformPoints(PointF* points, INT count = 1) const;

    REAL OffsetX() const { return static_cast<REAL>(m_t.dx()); }
    REAL OffsetY() const { return static_cast<REAL>(m_t.dy()); }
    const QTransform& ToQTransform() const { return m_t; }

private:
    Status Combine(const QTransform& t, MatrixOrder order);
    QTransform m_t;
};

} // namespace Gdiplus
