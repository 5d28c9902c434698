#pragma once
// CPageImageCache: the page view's drawn pages. Each entry holds the whole page drawn at the
// view's zoom (one pixel per pixel of the scroll view's total size) and the part of it that is
// out of date. A repaint copies from the entry and draws only what is out of date; a scroll or
// a return to a recently shown page needs no drawing at all. A page whose image would be too
// large (high zoom) gets no entry: the view then draws the window's area directly.

#include "capture/view/PageRenderer.h"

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
        RECT bounds {};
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
    };

    // capacity: pages kept; maxPixels: the largest image made for one page.
    explicit CPageImageCache(int capacity = 3, qint64 maxPixels = 48ll * 1000 * 1000);

    // The entry of the page for that page size and total size, made (all stale) or remade
    // when the geometry changed; null when no image of that size can be made.
    SEntry* Acquire(int pageId, CSize pageSize, CSize total);
    SEntry* Find(int pageId);
    // Marks part of a page's image (total pixels) out of date.
    void Invalidate(int pageId, const QRect& area);
    void InvalidateAll(int pageId);
    void Clear();
    // Draws what is out of date inside area (total pixels) and marks it current; the page is
    // compared first, so that every object the image shows is known to the next comparison.
    void Refresh(SEntry& entry, CPage* page, const QRect& area, kavro::CJobSystem* jobs) const;

    // Compares the page with what it was at the last comparison and marks out of date only
    // the areas of objects that came, went or changed. Whatever the comparison cannot see
    // (objects other than strokes and backgrounds, a changed order, layers, size or replay
    // position) marks its area, or the whole image, out of date.
    static void Reconcile(SEntry& entry, const CPage* page);
    // The object, just put on top of the page, is already in the image as it was drawn "now":
    // the next comparison takes it as known, and its area as drawn.
    static void AdoptTopObject(SEntry& entry, const CWBObject* object);

    // An area that fewer objects reach into, or smaller than kParallelPixels, is drawn on the
    // calling thread: tiles would only draw each of them several times. 0 objects: always tiles.
    void SetParallelObjects(int count) { m_parallelObjects = count; }
    static constexpr qint64 kParallelPixels = 256 * 256;

    qint64 GetMaxPixels() const { return m_maxPixels; }
    void SetMaxPixels(qint64 maxPixels) { m_maxPixels = maxPixels; }

private:
    // Objects of the last comparison that reach into the area, counted up to limit.
    static int CountObjectsMeeting(const SEntry& entry, const QRect& area, int limit);

    std::list<SEntry> m_entries; // most recently used first
    int m_capacity;
    qint64 m_maxPixels;
    int m_parallelObjects = 32;
};
