#pragma once
// CPageImageCache: the page view's drawn pages. Each entry holds the whole page drawn at the
// view's zoom (one pixel per pixel of the scroll view's total size) and the part of it that is
// out of date. A repaint copies from the entry and draws only what is out of date; a scroll or
// a return to a recently shown page needs no drawing at all. A page whose image would be too
// large (high zoom) gets no entry: the view then draws the window's area directly.
// While a new image is drawn, an older picture of the page can stand in for it, scaled: the
// image of the previous zoom, or the small picture kept of a page whose entry made room for
// another. Either is first compared with the page, and only its parts that still show the page
// are used.

#include "capture/view/PageRenderer.h"
#include "capture/view/StrokeUnderlay.h"

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <list>
#include <vector>

class CPage;
class CWBObject;
namespace kavro {
class CJobSystem;
}

class CPageImageCache {
public:
    // What one object looked like when the page was last compared with its image.
    struct SDrawnObject {
        const CWBObject* object = nullptr;
        uint64_t hash = 0;
        // Everything it drew: an arrowhead or a wide pen reaches past the object's bounds.
        RECT extent {};
    };
    // A picture of the page at another size; stale: its parts that no longer show the page.
    struct SPreview {
        QImage image;
        SPageMapping mapping;
        QRegion stale;
    };
    struct SEntry {
        int pageId = -1;
        SPageMapping mapping; // origin (0, 0): the image covers the whole total size
        QImage image;
        QRegion stale;
        // The page as last compared: what applies to the whole page, and each object.
        bool compared = false;
        uint64_t pageHash = 0;
        std::vector<SDrawnObject> drawn;
        // Drawn into the image "now" since the last comparison: what it shows there may be
        // an object the comparison never saw.
        QRegion drawnSinceCompare;
        // Stands in for the stale parts until they are drawn; null image: none.
        SPreview preview;
        // The image under the stroke drawn last, from before it was drawn.
        CStrokeUnderlay underlay;
    };

    // capacity: pages kept; maxPixels: the largest image made for one page.
    explicit CPageImageCache(int capacity = 3, qint64 maxPixels = 48ll * 1000 * 1000);

    // The entry of the page for that page size and total size, made (all stale) or remade
    // when the geometry changed; null when no image of that size can be made. With the page,
    // a new or remade entry gets a preview from the page's older picture where one still shows it.
    SEntry* Acquire(int pageId, CSize pageSize, CSize total, const CPage* page = nullptr);
    SEntry* Find(int pageId);
    // Marks part of a page's image (total pixels) out of date. The pixels kept from under the
    // stroke drawn last stay usable when the area is that stroke's own: the stroke is the cause,
    // or it is off the page (the page asking for what it uncovered).
    void Invalidate(int pageId, const QRect& area, const CPage* page = nullptr, const CWBObject* cause = nullptr);
    void InvalidateAll(int pageId);
    void Clear();
    // Draws what is out of date inside area (total pixels) and marks it current; the page is
    // compared first, so that every object the image shows is known to the next comparison.
    // What it draws goes into the copy's image as well: returns that part (total pixels).
    QRegion Refresh(SEntry& entry, CPage* page, const QRect& area, kavro::CJobSystem* jobs,
        const CPageRenderer::SPieceCopy& copy = {}) const;
    // What is out of date inside area (total pixels), the page compared first, for drawing
    // elsewhere; MarkDrawn then takes what was drawn of it as current.
    static QRegion Due(SEntry& entry, const CPage* page, const QRect& area);
    static void MarkDrawn(SEntry& entry, const QRegion& drawn);

    // Compares the page with what it was at the last comparison and marks out of date only
    // the areas of objects that came, went or changed. Whatever the comparison cannot see
    // (objects other than strokes and backgrounds, a changed order, layers, size or replay
    // position) marks its area, or the whole image, out of date.
    static void Reconcile(SEntry& entry, const CPage* page);
    // The object, just put on top of the page, is already in the image as it was drawn "now":
    // the next comparison takes it as known, and its area as drawn.
    static void AdoptTopObject(SEntry& entry, const CWBObject* object);

    // Keeping the pixels under a stroke drawn "now" into the image (see CStrokeUnderlay): begun
    // before its first piece, kept before each piece where the piece will go (total pixels),
    // finished with the area of the whole stroke. When a comparison then finds that stroke gone
    // and nothing else changed under it, the kept pixels are put back instead of drawn again.
    static void BeginUnderlay(SEntry& entry, const CWBObject* stroke);
    static void KeepUnderlay(SEntry& entry, const QRect& area);
    static void FinishUnderlay(SEntry& entry, const CWBObject* stroke);

    // An area that fewer objects reach into, or smaller than kParallelPixels, is drawn on the
    // calling thread: tiles would only draw each of them several times. 0 objects: always tiles.
    void SetParallelObjects(int count) { m_parallelObjects = count; }
    static constexpr qint64 kParallelPixels = 256 * 256;

    // Whether the stale part of area (total pixels) is worth showing from the preview first:
    // at least previewObjects objects reach into it, it is large, and the preview shows all of it.
    bool ShouldPreview(const SEntry& entry, const QRect& area) const;
    // Draws area (total pixels) of the entry into target at the point: its current parts from
    // the image, its stale parts scaled from the preview.
    static void DrawWithPreview(const SEntry& entry, QImage& target, const QPoint& at, const QRect& area);
    void SetPreviewObjects(int count) { m_previewObjects = count; }
    // Small pictures kept of pages whose entries went, for pages shown again.
    static constexpr int kSmallPictureWidth = 480;
    static constexpr int kSmallPictures = 32;

    qint64 GetMaxPixels() const { return m_maxPixels; }
    void SetMaxPixels(qint64 maxPixels) { m_maxPixels = maxPixels; }

private:
    // A page of more objects is read for a comparison on several threads, this many each.
    static constexpr int kObjectsPerReader = 1024;

    // Whether the pieces the stroke drawn last was cut into, ending at piecesEnd in now, are
    // the last the page draws where the pixels from under that stroke are kept.
    static bool PiecesLieOnTop(
        const SEntry& entry, const CPage* page, const std::vector<SDrawnObject>& now, size_t piecesEnd);

    // Objects of the last comparison that reach into the area, counted up to limit.
    static int CountObjectsMeeting(const SEntry& entry, const QRect& area, int limit);

    // Keeps a small picture of the entry, whose image is about to go.
    void KeepSmallPicture(SEntry& entry);

    std::list<SEntry> m_entries; // most recently used first
    std::list<SEntry> m_small; // small pictures, most recent first
    int m_capacity;
    qint64 m_maxPixels;
    int m_parallelObjects = 32;
    int m_previewObjects = 1000;
};
