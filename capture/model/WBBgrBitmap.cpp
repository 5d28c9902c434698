/*
 * Composes a page's backdrop in an off-screen bitmap and hands it to the drawing context as one
 * picture. Draw passes the object's picture and settings to RenderPageBackground, which gets its
 * bitmap through a replaceable allocator and paints the fill, the picture and the grid in that
 * order, one over the other. PlacementRect works out where a picture stands on the page; the
 * object's stored rectangle and the fit case of the rendering both come from it. The allocator and
 * the low-resources handler are shared between threads and are read and set under one lock.
 */
#include "capture/model/WBBgrBitmap.h"

#include "capture/model/WBDC.h"
#include "capture/model/WBDocument.h"
#include "platform/base/Archive.h"
#include "platform/base/RoundToInt.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/Graphics.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>

IMPLEMENT_SERIAL(CWBBgrBitmap, CWBBitmapBase, 0)

namespace {

// The 64-bit parameters leave room for the product of two sizes, which could overflow an int
// before the division brings it back into range.
int BitmapMulDiv(int64_t a, int64_t b, int64_t c) { return static_cast<int>(RoundedMulDiv64(a, b, c, 0)); }

// Red sits in the lowest byte and blue in the third, so 0x336699 gives red 0x99, green 0x66 and
// blue 0x33. The top byte is ignored; alpha comes from the second argument.
QColor FromColourRef(uint32_t colour, int alpha = 255)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, alpha);
}

// The largest background bitmap made (pixels); beyond it the page shows without background.
constexpr int64_t kMaxBackgroundPixels = 16384LL * 16384LL;
// A screen's pixels an inch, as the desktop counts them.
constexpr double kScreenDotsPerInch = 96.0;

// Set at start-up and by tests, read by every drawing thread.
struct SOffscreenHooks {
    std::mutex lock;
    CWBBgrBitmap::OffscreenAllocator allocator;
    std::function<void()> lowResources;
};

// A static inside the function is built on first use, and C++ makes that safe between threads, so
// a setter called while other globals are still being constructed finds the lock ready.
SOffscreenHooks& Hooks()
{
    static SOffscreenHooks hooks;
    return hooks;
}

std::unique_ptr<Gdiplus::Bitmap> MakeOffscreen(int width, int height)
{
    // The hook is copied under the lock and called after it is released. A slow allocator then
    // holds up no other thread, and one that calls a setter here cannot deadlock on the
    // non-recursive mutex.
    CWBBgrBitmap::OffscreenAllocator allocator;
    {
        std::lock_guard guard(Hooks().lock);
        allocator = Hooks().allocator;
    }
    auto bitmap = allocator ? allocator(width, height)
                            : std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
    // A bitmap object can exist and still be unusable, so a bad status or a zero side is turned
    // into null here and callers have a single failure to test for.
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
        return nullptr;
    return bitmap;
}

// The handler runs outside the lock for the same reason as the allocator: it may replace itself or
// take its time. With no handler set, the failure passes quietly.
void TellLowResources()
{
    std::function<void()> handler;
    {
        std::lock_guard guard(Hooks().lock);
        handler = Hooks().lowResources;
    }
    if (handler)
        handler();
}

} // namespace

void CWBBgrBitmap::SetOffscreenAllocator(OffscreenAllocator allocator)
{
    std::lock_guard guard(Hooks().lock);
    Hooks().allocator = std::move(allocator);
}

void CWBBgrBitmap::SetLowResourcesHandler(std::function<void()> handler)
{
    std::lock_guard guard(Hooks().lock);
    Hooks().lowResources = std::move(handler);
}

// Without a document the object gets id 0 and its placement falls back on m_initialSize. When take
// is not set the caller's picture is left alone and this object starts without one.
CWBBgrBitmap::CWBBgrBitmap(
    IWBDocument* document, int pageId, CWBImageData* picture, const SWBBackgroundProps& settings, bool take)
    : CWBBitmapBase(document ? document->NewObjectId() : 0, document, take ? picture : nullptr)
{
    m_background = settings;
    if (document)
        m_initialSize = document->GetPageSize(pageId);
    // This must follow the settings, the picture and the initial size, since the rectangle is
    // computed from them.
    UpdatePlacementRect(document, pageId, true);
    m_layerId = 0;
}

CWBBgrBitmap::CWBBgrBitmap(uint32_t newObjectId, const CWBBgrBitmap& source)
    : CWBBitmapBase(newObjectId, source)
{
    // The base class's copy constructor does not list the background settings among what it
    // copies, so they are set here.
    m_background = source.m_background;
}

// Nothing is added to the base record, which already carries the background settings next to the
// picture.
void CWBBgrBitmap::Serialize(CArchive& ar) { CWBBitmapBase::Serialize(ar); }

// The caller owns the returned object. A constructor cannot return a failure, so the picture is
// asked afterwards whether its copy failed; in that case the half-made clone is destroyed and null
// returned.
CWBObject* CWBBgrBitmap::Clone(uint32_t newObjectId) const
{
    auto copy = std::make_unique<CWBBgrBitmap>(newObjectId, *this);
    if (copy->GetPicture().CopyFailed())
        return nullptr;
    return copy.release();
}

CRect CWBBgrBitmap::PlacementRect(const SWBBackgroundProps& settings, CSize picture, CSize page)
{
    CRect rect(0, 0, page.cx, page.cy);
    // A fill or a grid covers the page whatever the picture's size, so the answer is then the
    // whole page. The size tests also keep zero out of the divisions below.
    if (settings.fillOn || settings.gridOn || picture.cx <= 0 || picture.cy <= 0 || page.cx <= 0 || page.cy <= 0)
        return rect;
    // Each direction is centred by itself: a picture 400 wide on a page 1000 wide lies from 300 to
    // 700. Where the picture is as large as the page or larger, the rectangle stays at the page's
    // edges.
    if (settings.placement == SWBBackgroundProps::kNatural) {
        if (picture.cx < page.cx) {
            rect.left = (page.cx - picture.cx) / 2;
            rect.right = rect.left + picture.cx;
        }
        if (picture.cy < page.cy) {
            rect.top = (page.cy - picture.cy) / 2;
            rect.bottom = rect.top + picture.cy;
        }
    } else if (settings.placement == SWBBackgroundProps::kFit) {
        // The narrower shape decides which side is filled. A picture of 800 by 600 on a page of
        // 1000 by 600 (1.33 against 1.67) takes the full height, is 800 wide and lies from 100 to
        // 900. One of 1600 by 400 takes the full width, is 250 high and lies from 175 to 425.
        if (static_cast<double>(picture.cx) / picture.cy < static_cast<double>(page.cx) / page.cy) {
            const int width = BitmapMulDiv(page.cy, picture.cx, picture.cy);
            rect.left = (page.cx - width) / 2;
            rect.right = rect.left + width;
        } else {
            const int height = BitmapMulDiv(page.cx, picture.cy, picture.cx);
            rect.top = (page.cy - height) / 2;
            rect.bottom = rect.top + height;
        }
    }
    return rect;
}

void CWBBgrBitmap::UpdatePlacementRect(IWBDocument* document, int pageId, bool forced)
{
    UpdatePlacementRect(document ? document->GetPageSize(pageId) : m_initialSize, forced);
}

void CWBBgrBitmap::UpdatePlacementRect(CSize page, bool forced)
{
    // An unforced call fills in a missing rectangle but leaves an existing one as it is, even if
    // the page has changed size.
    if (!forced && !m_rect.IsRectEmpty())
        return;
    const CSize picture = m_picture.GetPixelSize();
    m_pictureSize = picture;
    m_rect = PlacementRect(m_background, picture, page);
    m_anchor = CPoint(m_rect.left, m_rect.top);
}

void CWBBgrBitmap::DrawPictureTiled(bool repeat, CWBImageData& picture, Gdiplus::Graphics& g, int width, int height,
    double x, double y, double tileWidth, double tileHeight)
{
    // Besides having nothing to draw, a step of zero or less would keep the loops below from ever
    // reaching the far edge.
    if (tileWidth <= 0 || tileHeight <= 0)
        return;
    const auto tile = [&](double tx, double ty) {
        // Both edges are rounded from the exact position instead of adding a rounded width, so
        // neighbours share an edge without gap or overlap. Tiles 33.4 wide cover 0 to 33, 33 to 67
        // and 67 to 100.
        const RECT r { static_cast<int>(std::lround(tx)), static_cast<int>(std::lround(ty)),
            static_cast<int>(std::lround(tx + tileWidth)), static_cast<int>(std::lround(ty + tileHeight)) };
        // The background's picture is painted for the screen: drawn small, its thumbnail does.
        const bool fromThumbnail = CWBImageData::UsesThumbnail(true, 0, r.right - r.left, r.bottom - r.top);
        picture.Draw(g, r, SWBRectF { 0, 0, 1, 1 }, 0, false, false, 100, fromThumbnail);
    };
    if (!repeat) {
        tile(x, y);
        return;
    }
    for (double tx = x; tx < width; tx += tileWidth)
        for (double ty = y; ty < height; ty += tileHeight)
            tile(tx, ty);
}

std::unique_ptr<Gdiplus::Bitmap> CWBBgrBitmap::RenderPageBackground(CWBImageData* picture,
    const SWBBackgroundProps& settings, int pageWidth, int pageHeight, double scale, double thinnestLine)
{
    if (pageWidth <= 0 || pageHeight <= 0 || scale <= 0)
        return nullptr;
    // The size stays in double until it has passed the pixel limit, because a large zoom could
    // give a value that does not fit an int. A page that rounds to less than one pixel returns
    // null without calling the handler.
    const double width = std::round(pageWidth * scale);
    const double height = std::round(pageHeight * scale);
    if (width < 1 || height < 1)
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    if (width * height <= static_cast<double>(kMaxBackgroundPixels))
        bitmap = MakeOffscreen(static_cast<int>(width), static_cast<int>(height));
    if (!bitmap) {
        TellLowResources();
        return nullptr;
    }
    const int dw = static_cast<int>(width);
    const int dh = static_cast<int>(height);
    {
        // The enclosing braces end this painter before the next one opens; Qt allows one active
        // painter on an image at a time.
        QPainter painter(&bitmap->QtImage());
        if (!settings.fillOn) {
            painter.fillRect(0, 0, dw, dh, Qt::white);
        } else if (settings.fillKind == 0) {
            painter.fillRect(0, 0, dw, dh, FromColourRef(settings.fillColour));
        } else {
            QLinearGradient gradient(0, 0, 0, dh);
            gradient.setColorAt(0, FromColourRef(settings.gradientTopColour));
            gradient.setColorAt(1, FromColourRef(settings.gradientBottomColour));
            painter.fillRect(0, 0, dw, dh, gradient);
        }
    }
    if (picture && picture->HasPicture()) {
        const CSize pixels = picture->GetPixelSize();
        if (pixels.cx > 0 && pixels.cy > 0) {
            CRect place(0, 0, pageWidth, pageHeight);
            const bool tiled = settings.placement == SWBBackgroundProps::kTile;
            if (settings.placement == SWBBackgroundProps::kNatural) {
                // One picture pixel counts as one page unit. Unlike in PlacementRect, a picture
                // larger than the page keeps its size and hangs over equally on both sides: 1400
                // wide on a page of 1000 it runs from -200 to 1200 and the bitmap's edges cut it.
                const int w = BitmapMulDiv(pageWidth, pixels.cx, pageWidth);
                const int h = BitmapMulDiv(pageHeight, pixels.cy, pageHeight);
                place = CRect(
                    (pageWidth - w) / 2, (pageHeight - h) / 2, (pageWidth - w) / 2 + w, (pageHeight - h) / 2 + h);
            } else if (settings.placement == SWBBackgroundProps::kFit) {
                // A separate settings object is used because the page's own fill or grid flag
                // would make PlacementRect answer with the whole page.
                SWBBackgroundProps fit;
                fit.placement = SWBBackgroundProps::kFit;
                place = PlacementRect(fit, pixels, CSize(pageWidth, pageHeight));
            } else if (tiled) {
                place = CRect(0, 0, pixels.cx, pixels.cy);
            }
            Gdiplus::Graphics g(bitmap.get());
            if (settings.pictureOpacity >= 100 || tiled) {
                // Tiles are drawn opaque first and blended below when the picture is translucent.
                if (settings.pictureOpacity >= 100)
                    DrawPictureTiled(tiled, *picture, g, dw, dh, place.left * scale, place.top * scale,
                        place.Width() * scale, place.Height() * scale);
            }
            // A translucent picture is painted at full strength into a clear layer, and the layer
            // is then blended once. At opacity 40 a solid picture pixel gives 40 percent of the
            // result and the fill 60, while parts the picture leaves clear show the fill
            // unchanged.
            if (settings.pictureOpacity < 100) {
                Gdiplus::Bitmap layer(dw, dh, Gdiplus::PixelFormat32bppARGB);
                layer.QtImage().fill(Qt::transparent);
                {
                    Gdiplus::Graphics lg(&layer);
                    DrawPictureTiled(tiled, *picture, lg, dw, dh, place.left * scale, place.top * scale,
                        place.Width() * scale, place.Height() * scale);
                }
                QPainter painter(&bitmap->QtImage());
                painter.setOpacity(settings.pictureOpacity / 100.0);
                painter.drawImage(0, 0, layer.QtImage());
            }
        }
    }
    if (settings.gridOn) {
        QPainter painter(&bitmap->QtImage());
        painter.setRenderHint(QPainter::Antialiasing);
        // The setting counts tenths of a page unit, so 10 is a line one unit wide.
        double width = settings.gridLineWidth * 0.1;
        double offset = 0;
        // A line of one page unit is one pixel of a screen at any zoom. A printer's pixels are many
        // times finer: there a line keeps its width on the page and is never thinner than the
        // pixel a person saw it drawn with.
        if (width != 1.0 || thinnestLine > 0) {
            width = std::max(std::floor(width * scale + 0.5), std::floor(thinnestLine + 0.5));
            // An odd width is centred on a pixel's centre, an even one on the border between two,
            // so that both cover whole pixels. At 50 a line of width 1 is drawn at 50.5 and covers
            // 50 to 51; one of width 2 is drawn at 51 and covers 50 to 52.
            if (static_cast<int>(width) % 2 == 0)
                offset = 0.5;
        }
        QPen pen(FromColourRef(settings.gridColour, BitmapMulDiv(settings.gridOpacity, 255, 100)));
        pen.setWidthF(std::max(width, 1.0));
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        // Styles 1 and 3 are the wide grids and 0 and 2 the narrow ones; styles 2 and 3 have
        // horizontal lines alone.
        const double spacing = (settings.gridStyle == 1 || settings.gridStyle == 3) ? 75 : 25;
        const bool vertical = settings.gridStyle <= 1;
        const bool whole = dw >= 300;
        // Positions count pixel centres from 0; the painter's pixel centres lie at half units.
        const auto position = [&](double v) { return (whole ? std::floor(v) : v) + offset + 0.5; };
        // Counting from 1 leaves the page's top edge without a line. Multiplying by k, not adding
        // up steps, keeps rounding errors from growing down the page.
        for (int k = 1; k * spacing * scale < dh; ++k) {
            const double y = position(k * spacing * scale);
            painter.drawLine(QPointF(0, y), QPointF(dw, y));
        }
        for (int k = 1; vertical && k * spacing * scale < dw; ++k) {
            const double x = position(k * spacing * scale);
            painter.drawLine(QPointF(x, 0), QPointF(x, dh));
        }
    }
    return bitmap;
}

void CWBBgrBitmap::Draw(CWBDC* dc, CWBArray*, bool, int pageWidth, int pageHeight, bool, bool, bool, double zoom)
{
    if (!dc || !dc->RectVisible(&m_rect))
        return;
    // Without a page size, the right and bottom of the object's own rectangle stand in for it.
    if (pageWidth <= 0 || pageHeight <= 0) {
        pageWidth = m_rect.right;
        pageHeight = m_rect.bottom;
    }
    // Rendered at the device's resolution, then drawn over the page as one picture.
    const double scale = zoom > 0 ? zoom : 1.0;
    // On paper no grid line is thinner than a screen's pixel (1/96 inch) of the printer's dots.
    const double thinnest = dc->IsPrinting() ? dc->GetDeviceCaps(LOGPIXELSY) / kScreenDotsPerInch : 0;
    auto rendered = RenderPageBackground(&m_picture, m_background, pageWidth, pageHeight, scale, thinnest);
    if (!rendered)
        return;
    // The temporary image takes over the rendered bitmap, which therefore lasts until the drawing
    // below is done.
    CWBImageData page;
    page.AttachBitmap(std::move(rendered), false, 0);
    const RECT whole { 0, 0, pageWidth, pageHeight };
    const float crop[4] = { 0, 0, 1, 1 };
    // The picture goes over the whole page, not over m_rect, because placement is already painted
    // into it. Its opacity is blended in too, hence the full 100 here.
    dc->DrawImage(&page, &whole, crop, true, 0, 0, false, false, false, false, 100);
}
