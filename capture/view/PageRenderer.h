#pragma once
// CPageRenderer: draws a page into part of an image, the way the page view shows it: white
// paper, then the page (background, layers, master page). A larger area is cut into tiles that
// the job system draws at the same time, each with its own device context over its own
// rectangle of the image; the page is only read meanwhile, and the calling (user-interface)
// thread waits for the tiles, so nothing changes the page while they draw.

#include "platform/base/Point.h"
#include "platform/base/Size.h"

#include <QImage>
#include <QRect>
#include <QRegion>

#include <atomic>
#include <functional>
#include <vector>

class CDC;
class CPage;
class CWBDCWin;
class CWBObject;
namespace kavro {
class CJobSystem;
}

// Where the page lies on a surface: the page's logical size is stretched onto total pixels,
// and the surface's pixel (0, 0) is the total's pixel origin.
struct SPageMapping {
    CSize pageSize { 0, 0 };
    CSize total { 0, 0 };
    CPoint origin { 0, 0 };

    bool IsValid() const { return pageSize.cx > 0 && pageSize.cy > 0 && total.cx > 0 && total.cy > 0; }
    // Maps the context so that logical page units land on the surface as described.
    void Prepare(CDC& dc) const;
    // The rectangle of page units, in surface pixels (rounded outwards).
    QRect ToSurface(const RECT& logical) const;
};

class CPageRenderer {
public:
    static constexpr int kTileSize = 256;
    static constexpr int kSmallestTile = 32;

    // Another image each drawn piece goes into as well (a window showing the image), the
    // image's pixel (0, 0) landing at offset: the threads that draw the pieces copy them while
    // they are still in their caches.
    struct SPieceCopy {
        QImage* image; // null: no copy
        QPoint offset;
    };

    // Fills the area of the image white and draws the page over it; area in image pixels,
    // mapping for the image as a whole. Without jobs it is drawn on the calling thread; callers
    // pass jobs only for a page that MayDrawInParallel. Returns whether the area went into the
    // copy's image too (its format must be the image's). A text box being edited is left out
    // where its editor shows it (the page view); any other picture of the page (its thumbnail)
    // shows it as it was last stored.
    enum class EEditedText { kLeftOut, kShown };
    static bool RenderArea(CPage* page, QImage& image, const QRect& area, const SPageMapping& mapping,
        kavro::CJobSystem* jobs, const SPieceCopy& copy = {}, EEditedText edited = EEditedText::kLeftOut);

    // Strokes only read the page while they draw; other objects (pictures, texts, movies) may
    // keep drawing state of their own, so a page holding any draws on one thread.
    static bool MayDrawInParallel(const CPage* page);

    // The pieces of a fixed grid of that size that cover the region, row by row from the top.
    static std::vector<QRect> Tiles(const QRegion& region, int tile);
    // The area cut into count tiles of (nearly) equal size, as square as count allows, row by
    // row from the top; fewer where they would be narrower or lower than kSmallestTile.
    static std::vector<QRect> EvenTiles(const QRect& area, int count);

    // Fills one piece of an image white and draws the page over it, through the image's bits
    // (taken on the image's own thread): pieces that do not overlap may be drawn at the same time.
    // With a stop flag the piece is drawn aside and goes into the image only when whole: raised
    // meanwhile, the flag ends the drawing after the object being drawn and leaves the image as
    // it was. True when the piece was drawn.
    static bool RenderPiece(CPage* page, uchar* bits, qsizetype bytesPerLine, QImage::Format format,
        const QSize& imageSize, const QRect& piece, const SPageMapping& mapping,
        const std::atomic<bool>* stop = nullptr, EEditedText edited = EEditedText::kLeftOut);

    // Draws only these objects of the page over what the image shows in area (image pixels),
    // as drawing the page draws them there: for objects on top of pixels that already show
    // everything beneath them.
    static void DrawObjectsOver(const CPage* page, QImage& image, const QRect& area, const SPageMapping& mapping,
        const std::vector<const CWBObject*>& objects);

private:
    // The piece of the image (bits) into the copy's image (its bits taken on the calling thread).
    static void CopyPiece(const uchar* bits, qsizetype bytesPerLine, const QRect& piece, uchar* copyBits,
        qsizetype copyBytesPerLine, const QRect& copyRect, const QPoint& offset);

    // How far a piece's paint device reaches past the piece (pixels).
    static constexpr int kHairlineMargin = 16;

    // Runs draw with a context over the piece of the image, the page's mapping set.
    static void DrawInPiece(uchar* bits, qsizetype bytesPerLine, QImage::Format format, const QSize& imageSize,
        const QRect& piece, const SPageMapping& mapping, const std::function<void(CWBDCWin&)>& draw);
};
