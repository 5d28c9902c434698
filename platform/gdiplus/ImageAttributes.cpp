/*
 * Recolours a picture pixel by pixel on a converted copy, leaving the source as it was. The key
 * and the matrix are both optional; with neither set, Apply returns the converted copy alone.
 */
#include "platform/gdiplus/ImageAttributes.h"

#include <algorithm>
#include <cmath>

namespace Gdiplus {

Status ImageAttributes::SetColorKey(const Color& low, const Color& high)
{
    m_key = std::make_pair(low, high);
    return Ok;
}

Status ImageAttributes::ClearColorKey()
{
    m_key.reset();
    return Ok;
}

Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix)
{
    if (!matrix)
        return InvalidParameter;
    m_matrix = *matrix;
    return Ok;
}

Status ImageAttributes::ClearColorMatrix()
{
    m_matrix.reset();
    return Ok;
}

QImage ImageAttributes::Apply(const QImage& picture) const
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    if (IsIdentity())
        return out;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            QRgb p = line[x];
            // The key is tested on the source colour, before the matrix, with both limits included
            // and alpha ignored. A keyed pixel skips the matrix, whose constant row could make it
            // visible again.
            if (m_key) {
                const Color& lo = m_key->first;
                const Color& hi = m_key->second;
                if (qRed(p) >= lo.GetR() && qRed(p) <= hi.GetR() && qGreen(p) >= lo.GetG() && qGreen(p) <= hi.GetG()
                    && qBlue(p) >= lo.GetB() && qBlue(p) <= hi.GetB()) {
                    line[x] = 0;
                    continue;
                }
            }
            if (m_matrix) {
                // Row vector (r, g, b, a, 1) times the matrix, channels 0..1.
                const double in[5] = { qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0, qAlpha(p) / 255.0, 1.0 };
                int result[4];
                // The fifth input adds a constant: 0.2 in m[4][0] raises red by 51. With 0.5 in
                // m[3][3] an alpha of 200 becomes 100. Sums outside 0..255 are clamped; the
                // matrix's fifth column is not read.
                for (int c = 0; c < 4; ++c) {
                    double v = 0;
                    for (int r = 0; r < 5; ++r)
                        v += in[r] * m_matrix->m[r][c];
                    result[c] = std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255);
                }
                p = qRgba(result[0], result[1], result[2], result[3]);
            }
            line[x] = p;
        }
    }
    return out;
}

} // namespace Gdiplus
