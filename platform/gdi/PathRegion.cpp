/*
 * Turns a path into a region by painting it into an off-screen mask and collecting the covered
 * pixels row by row.
 */
#include "platform/gdi/PathRegion.h"

#include <QImage>
#include <QPainter>

#include <vector>

QRegion RasterisePathToRegion(const QPainterPath& path, const QRect& bounds)
{
    if (bounds.isEmpty())
        return {};
    QImage mask(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Puts the top-left of bounds at mask pixel (0, 0); the rectangles below add it back.
        p.translate(-bounds.topLeft());
        p.fillPath(path, Qt::white);
    }
    // One rectangle per run of covered pixels on each row.
    std::vector<QRect> rects;
    for (int y = 0; y < mask.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        int x = 0;
        while (x < mask.width()) {
            while (x < mask.width() && qAlpha(line[x]) < 128)
                ++x;
            const int start = x;
            while (x < mask.width() && qAlpha(line[x]) >= 128)
                ++x;
            // With bounds.left() at 10 and alphas 0, 255, 255, 0, start is 1 and x is 3, giving a
            // rectangle at 11 of width 2.
            if (x > start)
                rects.emplace_back(bounds.left() + start, bounds.top() + y, x - start, 1);
        }
    }
    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}
