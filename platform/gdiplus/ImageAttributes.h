#pragma once
// ImageAttributes: a colour key made transparent and a 5x5 colour matrix,
// applied to a picture's pixels when it is drawn.

#include "platform/gdiplus/GdiplusTypes.h"

#include <QImage>

#include <optional>

namespace Gdiplus {

struct ColorMatrix {
    REAL m[5][5] = { { 1, 0, 0, 0, 0 }, { 0, 1, 0, 0, 0 }, { 0, 0, 1, 0, 0 }, { 0, 0, 0, 1, 0 }, { 0, 0, 0, 0, 1 } };
};

class ImageAttributes {
public:
    // Pixels whose channels all lie between low and high become transparent.
    Status SetColorKey(const Color& low, const Color& high);
    Status ClearColorKey();
    Status SetColorMatrix(const ColorMatrix* matrix);
    Status ClearColorMatrix();

    // The picture as it is drawn with these attributes (straight ARGB).
    QImage Apply(const QImage& picture) const;
    bool IsIdentity() const { return !m_key && !m_matrix; }

private:
    std::optional<std::pair<Color, Color>> m_key;
    std::optional<ColorMatrix> m_matrix;
};

} // namespace Gdiplus
