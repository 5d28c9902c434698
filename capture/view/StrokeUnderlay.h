#pragma once
// CStrokeUnderlay: the pixels of a page image under the stroke drawn last, as they were before
// the stroke was drawn onto them. Taking that stroke off again (an undo) copies them back
// instead of drawing everything else that lies there, which on a crowded page costs far more.
// They are kept tile by tile just before each piece of the stroke is drawn, except where the
// image may not show the page; anything but the stroke drawn over them spoils them. When the
// eraser cuts that stroke, its pieces are drawn over the kept pixels.

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <vector>

class CWBObject;

class CStrokeUnderlay {
public:
    static constexpr int kTile = 64;

    // Starts keeping the pixels under a stroke about to be drawn; what was kept before goes.
    void Begin(const CWBObject* stroke);
    void Reset();

    // Whether the object, still alive, is the stroke: by address and id (an address may be
    // reused). An object that may be gone is compared by address only.
    bool IsStroke(const CWBObject* object) const;
    bool IsStrokeAddress(const CWBObject* object) const { return m_stroke && object == m_stroke; }
    const CWBObject* GetStroke() const { return m_stroke; }
    int GetLayerId() const { return m_layerId; }
    bool IsActive() const { return m_stroke != nullptr; }
    bool IsFinished() const { return m_finished; }
    const QRegion& GetKept() const { return m_kept; }
    const QRect& GetStrokeArea() const { return m_strokeArea; }

    // Keeps the tiles of area (image pixels) not kept yet; untrusted: the parts of the image
    // that may not show the page as it is without the stroke.
    void Keep(const QImage& image, const QRect& area, const QRegion& untrusted);
    // Something was drawn into the image "now": a piece of the stroke before Finish; after it,
    // anything drawn over the kept pixels spoils them.
    void Drawn(const QRect& area);
    // The image was drawn again there from the page (with the stroke on it).
    void Redrawn(const QRegion& area) { m_redrawn |= area; }
    // The stroke is complete; strokeArea: every pixel it may have changed, with margins.
    void Finish(const QImage& image, const QRect& strokeArea, const QRegion& untrusted);
    void Spoil() { Reset(); }
    // Copies the kept pixels back into the image; the rest of the stroke's area is to be drawn.
    void Restore(QImage& image) const;

private:
    const CWBObject* m_stroke = nullptr;
    uint32_t m_strokeId = 0;
    int m_layerId = 0;
    bool m_finished = false;
    QRect m_strokeArea;
    QRegion m_kept; // pixels kept
    QRegion m_taken; // tiles taken, with pixels not worth keeping
    QRegion m_redrawn;
    std::vector<QImage> m_tiles;
    std::vector<QPoint> m_tileOrigins;
};
