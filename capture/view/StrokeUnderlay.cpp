/*
 * Holds copies of 64-pixel tiles of an image from before a stroke covers them, and writes them
 * back on request. Begin names the stroke, Keep adds tiles while it grows, and Finish adds the
 * rest of its area. From then on Drawn drops everything once a drawn area meets the kept region.
 * Restore copies only what m_kept lists.
 */
#include "capture/view/StrokeUnderlay.h"

#include "capture/model/WBObject.h"

#include <cstring>

void CStrokeUnderlay::Begin(const CWBObject* stroke)
{
    Reset();
    m_stroke = stroke;
    m_strokeId = stroke ? stroke->GetObjectId() : 0;
    m_layerId = stroke ? stroke->GetLayerId() : 0;
}

void CStrokeUnderlay::Reset()
{
    m_stroke = nullptr;
    m_strokeId = 0;
    m_layerId = 0;
    m_finished = false;
    m_strokeArea = QRect();
    m_kept = QRegion();
    m_taken = QRegion();
    m_redrawn = QRegion();
    m_tiles.clear();
    m_tileOrigins.clear();
}

bool CStrokeUnderlay::IsStroke(const CWBObject* object) const
{
    return m_stroke && object == m_stroke && object->GetObjectId() == m_strokeId;
}

void CStrokeUnderlay::Keep(const QImage& image, const QRect& area, const QRegion& untrusted)
{
    if (!m_stroke)
        return;
    const QRect wanted = area & image.rect();
    if (wanted.isEmpty())
        return;
    // Starts on the tile grid: rows 70 to 130 give tiles at 64 and 128. The clipping above keeps
    // the values at 0 or more, so the division rounds down.
    for (int y = wanted.top() / kTile * kTile; y <= wanted.bottom(); y += kTile)
        for (int x = wanted.left() / kTile * kTile; x <= wanted.right(); x += kTile) {
            const QRect tile = QRect(x, y, kTile, kTile) & image.rect();
            if (m_taken.intersects(tile))
                continue;
            // Marked even when nothing in it is usable, since a later copy could already hold
            // pieces of the stroke.
            m_taken |= tile;
            // Not the pixels not known to show the page, nor those drawn again with the stroke
            // on them: those are drawn again when the stroke goes.
            const QRegion usable = QRegion(tile) - untrusted - m_redrawn;
            if (usable.isEmpty())
                continue;
            // The whole tile is copied, but m_kept gets only its usable pixels, so Restore leaves
            // the others alone.
            m_tiles.push_back(image.copy(tile));
            m_tileOrigins.push_back(tile.topLeft());
            m_kept |= usable;
        }
}

void CStrokeUnderlay::Drawn(const QRect& area)
{
    if (!m_stroke || area.isEmpty())
        return;
    // Before the end, the stroke's own pieces: what they cover of pixels not kept is drawn
    // again when the stroke goes.
    if (m_finished && m_kept.intersects(area))
        Reset();
}

void CStrokeUnderlay::Finish(const QImage& image, const QRect& strokeArea, const QRegion& untrusted)
{
    if (!m_stroke)
        return;
    Keep(image, strokeArea, untrusted);
    if (!m_stroke)
        return;
    m_strokeArea = strokeArea & image.rect();
    m_finished = true;
}

void CStrokeUnderlay::Restore(QImage& image) const
{
    const int depth = image.depth() / 8;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const QImage& tile = m_tiles[i];
        const QPoint at = m_tileOrigins[i];
        // The image may have another format or size by now; such a tile is skipped.
        if (tile.format() != image.format() || !image.rect().contains(QRect(at, tile.size())))
            continue;
        for (const QRect& part : m_kept& QRect(at, tile.size())) {
            // For a tile at (64,128), a part starting at (70,130) is read from column 6, row 2 of
            // the tile.
            const size_t bytes = static_cast<size_t>(part.width()) * static_cast<size_t>(depth);
            for (int row = part.top(); row <= part.bottom(); ++row)
                std::memcpy(image.scanLine(row) + static_cast<size_t>(part.left()) * static_cast<size_t>(depth),
                    tile.constScanLine(row - at.y())
                        + static_cast<size_t>(part.left() - at.x()) * static_cast<size_t>(depth),
                    bytes);
        }
    }
}
