// CPageDrawing: a page drawn into a drawing context.

#include "capture/model/PageDrawing.h"

#include "capture/model/MasterPageObjectIterator.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/PageObjectEnumerator.h"
#include "capture/model/PageRasterSupport.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBStroke.h"
#include "platform/base/RoundToInt.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Rgn.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

// Draws a page by picking one of several routes for the context it is given. DrawCore saves the
// context, widens the clip, works out how many objects the replay position shows, then hands over
// to printer bands, vector output or the layer-by-layer route; the bands come back to the layer
// route once per band. The order and grouping of objects come from CPageObjectEnumerator, whose
// runs decide whether a layer goes through a buffer. Erasers are the hard part: they clear a
// buffer, cut a clip or are simply drawn, depending on the run. The remaining methods answer
// questions about the page without drawing.
CWBArray* CPageDrawing::Objects() const { return const_cast<CWBArray*>(&m_page.GetObjects()); }

// Settings a caller leaves out of args keep the struct's defaults: sizes of 0, a zoom of 1.0 and
// every flag off.
void CPageDrawing::DrawItem(CWBObject* object, CWBDC& dc, const SItemDrawArgs& args) const
{
    object->Draw(&dc, Objects(), args.plain, args.width, args.height, args.showLinkMarks, args.selected,
        args.thinPoints, args.zoom);
}

// An eraser that is not a CWBStroke has no effect on a buffer, whereas DrawErasing still draws
// such an object.
void CPageDrawing::EraseOnLayerBuffer(CWBObject* eraser, CWBDC& buffer, IPageRasterSupport& raster)
{
    // Only strokes erase; on a layer buffer their path becomes transparent again so that the
    // layers below show through.
    if (const auto* stroke = dynamic_cast<const CWBStroke*>(eraser))
        raster.ClearAlongPath(buffer, stroke->GetDisplayPoints(), EraserWidth(eraser));
}

// Serves the vector route only. A stroke draws its own erasing at zoom 1.0 with the page's sizes;
// other erasing objects fall back to ordinary drawing with sizes of 0.
void CPageDrawing::DrawErasing(CWBObject* eraser, CWBDC& dc)
{
    if (auto* stroke = dynamic_cast<CWBStroke*>(eraser)) {
        stroke->DrawErase(&dc, Objects(), false, m_page.GetWidth(false), m_page.GetHeight(false), 1.0);
        return;
    }
    SItemDrawArgs args;
    args.showLinkMarks = true;
    DrawItem(eraser, dc, args);
}

int CPageDrawing::EraserWidth(const CWBObject* eraser)
{
    // Objects other than strokes answer 0, so ClipOutErasers closes their path with no widening.
    const auto* stroke = dynamic_cast<const CWBStroke*>(eraser);
    return stroke ? RoundToInt(stroke->EffectiveWidth()) : 0;
}

// Applies no clip test, replay limit or layer buffer, and erasers get no special treatment: the
// caller has already chosen what to draw and in which order. Null entries are skipped.
void CPageDrawing::DrawObjectsOver(CWBDC& dc, const CWBObject* const* objects, int count, uint32_t flags) const
{
    dc.SaveDC();
    const SIZE windowExt = dc.GetWindowExt();
    const SIZE viewportExt = dc.GetViewportExt();
    // The same arguments as the layers' drawing hands each item.
    SItemDrawArgs args;
    args.width = m_page.GetWidth(true);
    args.height = m_page.GetHeight(true);
    args.showLinkMarks = (flags & CPage::kDrawLinkMarks) != 0;
    args.thinPoints = true;
    // Device units per logical unit: a viewport of 1600 over a window of 800 gives 2.0. A zero
    // window width falls back to 1.0 instead of dividing by zero.
    args.zoom = windowExt.cx != 0 ? static_cast<double>(viewportExt.cx) / windowExt.cx : 1.0;
    // Objects only read the page's list while they draw.
    CWBArray* list = Objects();
    for (int i = 0; i < count; ++i)
        if (CWBObject* object = const_cast<CWBObject*>(objects[i]))
            object->Draw(&dc, list, args.plain, args.width, args.height, args.showLinkMarks, args.selected,
                args.thinPoints, args.zoom);
    dc.RestoreDC();
}

void CPageDrawing::DrawCore(CWBDC& dc, bool drawAll, bool allowAntiAlias, bool noClip, uint32_t flags, int layerFilter,
    bool markSelected, int width, int height, bool textFlag)
{
    if (!allowAntiAlias)
        dc.DisableAntiAlias();
    dc.SaveDC();
    RECT clipBox {};
    dc.GetClipBox(&clipBox);
    // An object whose outline ends within a pixel of the clip still tints the clip's edge pixels
    // with its anti-aliasing: it is drawn too.
    const SIZE windowExt = dc.GetWindowExt();
    const SIZE viewportExt = dc.GetViewportExt();
    if (viewportExt.cx != 0) {
        // One device pixel in logical units, rounded up: window 1000 over viewport 400 is 2.5, so
        // 3; window 400 over viewport 1000 is 0.4, so 1. The abs copes with mirrored axes, and the
        // clamp below makes the margin at least one unit.
        const int pixel = static_cast<int>(std::ceil(std::abs(static_cast<double>(windowExt.cx) / viewportExt.cx)));
        const int grow = std::clamp(pixel, 1, 1 << 20);
        // Each edge moves only when the sum stays inside the int range; an edge already near the
        // limit stays where it is, as wrapping round would turn the clip inside out.
        clipBox = RECT { clipBox.left > INT_MIN + grow ? clipBox.left - grow : clipBox.left,
            clipBox.top > INT_MIN + grow ? clipBox.top - grow : clipBox.top,
            clipBox.right < INT_MAX - grow ? clipBox.right + grow : clipBox.right,
            clipBox.bottom < INT_MAX - grow ? clipBox.bottom + grow : clipBox.bottom };
    }

    // With 10 objects and a replay position of 4 the limit is 4; kDrawIgnoreReplay leaves it at
    // 10. A negative position counts as 0 and shows none of the page's objects.
    int limit = m_page.GetObjectCount();
    if (!(flags & CPage::kDrawIgnoreReplay))
        limit = std::min(limit, std::max(m_page.GetReplayPosition(), 0));

    if (m_page.IsContentLoaded()) {
        // A printer that takes drawing gets the page drawn as on a screen, in vector form, unless
        // a layer needs a buffer of its own: then it too is printed in bands.
        const bool printing = dc.IsPrinting()
            && (dc.PrintsInBands() || CPageObjectEnumerator(m_page, nullptr, limit, -1).NeedsAnyLayerBuffer());
        if (printing) {
            // The question above looked at the whole page up to the limit; this enumerator sees
            // only what meets the clip box, unless noClip is set. Shown text alone is enough to
            // choose bands.
            const CPageObjectEnumerator enumerator(m_page, noClip ? nullptr : &clipBox, limit, -1);
            if (TestEnumeratedObjects(&enumerator) || m_page.HasShownTextObjects()) {
                DrawPrinterBands(dc, drawAll, limit, noClip, flags, layerFilter, markSelected, width, height);
            } else {
                CMasterPageObjectIterator iterator(m_page, limit);
                SItemDrawArgs args;
                args.showLinkMarks = true;
                while (CWBObject* object = iterator.Next())
                    DrawItem(object, dc, args);
            }
        } else if (dc.IsVectorOutput()) {
            // The vector route takes only the limit: clip box, flags, layer filter and selection
            // marks do not reach it.
            DrawLayersVector(dc, limit);
        } else {
            DrawLayers(dc, drawAll, limit, noClip, flags, clipBox, layerFilter, markSelected, width, height, textFlag);
        }
    } else if (!dc.IsVectorOutput()) {
        // Vector output of a page whose content is not loaded gets nothing at all, so no
        // placeholder ends up in it.
        DrawLoadingPlaceholder(dc);
    }
    dc.RestoreDC();
}

void CPageDrawing::DrawLoadingPlaceholder(CWBDC& dc)
{
    const SIZE windowExt = dc.GetWindowExt();
    const SIZE viewportExt = dc.GetViewportExt();
    constexpr CWBDC::Colour kPlaceholderGrey = 0x00C0C0C0;
    constexpr CWBDC::Colour kWhite = 0x00FFFFFF;
    dc.DrawRect(0, 0, static_cast<float>(windowExt.cx + 2), static_cast<float>(windowExt.cy + 2), kPlaceholderGrey,
        0.0f, kPlaceholderGrey, 255);

    LOGFONTW font;
    constexpr int kInterfaceFontHeight = -13;
    // The interface font scaled from device to page units.
    font.lfHeight = RoundedMulDiv(kInterfaceFontHeight, windowExt.cx, viewportExt.cx);
    font.lfWeight = 700;
    const CString text
        = m_page.GetDocument() ? m_page.GetDocument()->LoadString(CPage::kIdsLoadingPage) : CString(u"Loading page...");
    const int lineHeight = std::abs(font.lfHeight);
    // The text begins a quarter of the way across and is centred vertically: with a height of 1000
    // and lines of 26 it starts at (1000 - 26) / 2 = 487.
    dc.DrawTextLines(&text, &font, kWhite, windowExt.cx / 4, (windowExt.cy - lineHeight) / 2, 0, 0, windowExt.cx,
        windowExt.cy, 0, false);
}

// Splits the same page twice in step, into device rows and into logical rows, so that band n
// covers the same strip in both. Empty dimensions give no bands, and DrawPrinterBands then prints
// nothing.
std::vector<CPageDrawing::SPrintBand> CPageDrawing::ComputePrintBands(int halfWidth, int halfHeight, int windowHeight)
{
    std::vector<SPrintBand> bands;
    if (halfWidth <= 0 || halfHeight <= 0 || windowHeight <= 0)
        return bands;
    // The product is widened to 64 bits before multiplying. 2400 x 3300 pixels take 31,680,000
    // bytes; adding 5,400,000 and dividing gives 6 bands of 550 device rows. The rounding opens
    // another band only for a remainder of 600,000 bytes or more, so a band can slightly exceed
    // 6,000,000.
    const long long count = std::max(1LL, (static_cast<long long>(halfWidth) * halfHeight * 4 + 5'400'000) / 6'000'000);
    const int deviceRows = static_cast<int>((halfHeight + count / 2) / count);
    // A window height of 1000 over 6 bands gives 167 rows each; the first five take 835 and the
    // last takes the remaining 165.
    const int logicalRows = static_cast<int>((windowHeight + count / 2) / count);
    int deviceTop = 0;
    int logicalTop = 0;
    for (long long band = 0; band < count && deviceTop < halfHeight && logicalTop < windowHeight; ++band) {
        // The last band takes what remains, so rounding never drops a row of the page.
        const bool last = band == count - 1;
        SPrintBand b { deviceTop, last ? halfHeight - deviceTop : std::min(deviceRows, halfHeight - deviceTop),
            logicalTop, last ? windowHeight - logicalTop : std::min(logicalRows, windowHeight - logicalTop) };
        bands.push_back(b);
        deviceTop += b.deviceRows;
        logicalTop += b.logicalRows;
    }
    return bands;
}

void CPageDrawing::DrawPrinterBands(CWBDC& dc, bool drawAll, int limit, bool noClip, uint32_t flags, int layerFilter,
    bool markSelected, int width, int height)
{
    auto* raster = dynamic_cast<IPageRasterSupport*>(&dc);
    // Bands are made and stretched by the context itself, so one without raster support prints
    // nothing here.
    if (!raster)
        return;
    const SIZE viewportExt = dc.GetViewportExt();
    const SIZE windowExt = dc.GetWindowExt();
    const int halfWidth = std::abs(viewportExt.cx) / 2;
    const int halfHeight = std::abs(viewportExt.cy) / 2;
    for (const SPrintBand& band : ComputePrintBands(halfWidth, halfHeight, windowExt.cy)) {
        // Each band starts at its own logical top, so objects keep their page coordinates and need
        // no shifting.
        std::unique_ptr<CWBDC> bandDc = raster->CreateBand(
            halfWidth, band.deviceRows, POINT { 0, band.logicalTop }, SIZE { windowExt.cx, band.logicalRows });
        // A failed band ends the printing; bands stretched before it stay on the paper.
        if (!bandDc)
            return;
        RECT bandClip {};
        // The clip box comes from the band, so DrawLayers skips objects that lie wholly in other
        // bands.
        bandDc->GetClipBox(&bandClip);
        DrawLayers(*bandDc, drawAll, limit, noClip, flags, bandClip, layerFilter, markSelected, width, height, true);
        if (!dc.IsVectorOutput())
            raster->StretchBand(*bandDc, RECT { 0, band.logicalTop, windowExt.cx, band.logicalTop + band.logicalRows });
    }
}

void CPageDrawing::DrawLayers(CWBDC& dc, bool drawAll, int limit, bool noClip, uint32_t flags, const RECT& clipBox,
    int layerFilter, bool markSelected, int width, int height, bool textFlag)
{
    // textFlag prepares the layout of text objects before they draw; the page passes it on
    // once text objects take a layout preparation.
    (void)textFlag;
    const SIZE windowExt = dc.GetWindowExt();
    const SIZE viewportExt = dc.GetViewportExt();
    const double zoom = windowExt.cx != 0 ? static_cast<double>(viewportExt.cx) / windowExt.cx : 1.0;
    // A width or height of 0 asks for the page's own size.
    if (width == 0)
        width = m_page.GetWidth(true);
    if (height == 0)
        height = m_page.GetHeight(true);

    const CPageObjectEnumerator enumerator(m_page, noClip ? nullptr : &clipBox, limit, layerFilter);
    const bool vector = dc.IsVectorOutput();
    auto* raster = dynamic_cast<IPageRasterSupport*>(&dc);
    std::unique_ptr<CWBDC> buffer;
    // One buffer serves all runs in turn. If a run needs it and it cannot be made, nothing is
    // drawn, not even the runs that could do without. Vector output never asks for one.
    if (!vector && enumerator.NeedsAnyLayerBuffer()) {
        if (raster)
            buffer = raster->CreateLayerBuffer();
        if (!buffer)
            return;
    }

    for (int r = 0; r < enumerator.GetRunCount(); ++r) {
        const CPageObjectEnumerator::SRun& run = enumerator.GetRun(r);
        const bool intoBuffer = !vector && enumerator.NeedsLayerBuffer(r);
        CWBDC& target = intoBuffer ? *buffer : dc;
        // The buffer still holds the previous buffered run and must be emptied first, or that run
        // would be blended twice. raster is not null here, because the buffer came from it.
        if (intoBuffer)
            raster->ClearLayerBuffer(*buffer);
        // A translucent layer cannot be uncovered through a buffer without losing its
        // translucency over lower layers, so its erasers cut the clip of what lies below them.
        const bool eraseByClip = run.erasing && run.translucent;
        bool clipOpen = false;

        for (int i = run.first; i <= run.last; ++i) {
            // Only the object loop ends here; the code after it must still close an open clip and
            // blend the buffer before WasStopped leaves the method.
            if (dc.ShouldStop())
                break;
            CWBObject* item = enumerator.GetItem(i);
            // Erasers pass through these filters too: an unselected eraser is left out when only
            // the selection is drawn, and without drawAll only board strokes remain.
            if ((flags & CPage::kDrawSelectedOnly) && !m_page.IsSelected(item))
                continue;
            if (!drawAll && item->GetType() != CWBObject::kTypeBoardStroke)
                continue;
            if (!noClip && !MayMeetRect(item, clipBox))
                continue;
            if (item->IsErasing()) {
                if (intoBuffer) {
                    EraseOnLayerBuffer(item, target, *raster);
                } else if (eraseByClip) {
                    // An eraser affects only what lies below it, so the clip ends here and the
                    // next object opens a fresh one. For A, E1, B, E2, C: A is drawn clipped by E1
                    // and E2, B by E2 only, and C by none.
                    if (clipOpen) {
                        target.RestoreDC();
                        clipOpen = false;
                    }
                } else {
                    SItemDrawArgs args;
                    args.width = width;
                    args.height = height;
                    args.showLinkMarks = (flags & CPage::kDrawLinkMarks) != 0;
                    args.thinPoints = true;
                    args.zoom = zoom;
                    DrawItem(item, target, args);
                }
                continue;
            }
            if (eraseByClip && !clipOpen) {
                // The save must come before the clipping, since restoring is what takes the
                // erasers' clip away again. Objects up to the next drawn eraser share this one
                // clip.
                target.SaveDC();
                ClipOutErasers(target, enumerator, i, run.last);
                clipOpen = true;
            }
            SItemDrawArgs args;
            args.width = width;
            args.height = height;
            args.showLinkMarks = (flags & CPage::kDrawLinkMarks) != 0;
            args.selected = markSelected && m_page.IsSelected(item);
            args.thinPoints = true;
            args.zoom = zoom;
            DrawItem(item, target, args);
        }
        // The run may end, or be stopped, with the clip still open; left in place it would cut
        // into the runs above.
        if (clipOpen)
            target.RestoreDC();
        if (intoBuffer)
            raster->BlendLayerBuffer(*buffer);
        if (dc.WasStopped())
            return;
    }
}

// Draws the enumerated objects in one pass, with no clip test and no buffers, at zoom 1.0.
void CPageDrawing::DrawLayersVector(CWBDC& dc, int limit)
{
    const CPageObjectEnumerator enumerator(m_page, nullptr, limit, -1);
    SItemDrawArgs args;
    args.width = m_page.GetWidth(false);
    args.height = m_page.GetHeight(false);
    args.showLinkMarks = true;
    for (int i = 0; i < enumerator.GetItemCount(); ++i) {
        CWBObject* item = enumerator.GetItem(i);
        if (item->IsErasing())
            DrawErasing(item, dc);
        else
            DrawItem(item, dc, args);
    }
}

void CPageDrawing::ClipOutErasers(CWBDC& dc, const CPageObjectEnumerator& enumerator, int first, int last)
{
    for (int i = first; i <= last; ++i) {
        CWBObject* item = enumerator.GetItem(i);
        if (!item->IsErasing())
            continue;
        // Between BeginPath and EndPathClip the drawing is recorded as a path and does not paint,
        // so the eraser itself stays invisible. Each eraser cuts the clip further, and nothing
        // here undoes that: the caller has to save the context beforehand.
        dc.BeginPath();
        SItemDrawArgs args;
        args.plain = true;
        args.showLinkMarks = true;
        DrawItem(item, dc, args);
        dc.EndPathClip(EraserWidth(item), 1);
    }
}

// Unlike DrawObjectsOver, it neither saves nor restores the context and passes sizes of 0 with
// zoom 1.0.
void CPageDrawing::DrawSingleObject(CWBDC& dc, const CWBObject& object, bool showLinkMarks) const
{
    // Objects only read the page's list while they draw.
    const_cast<CWBObject&>(object).Draw(&dc, Objects(), false, 0, 0, showLinkMarks, false, false, 1.0);
}

bool CPageDrawing::TestEnumeratedObjects(const CPageObjectEnumerator* enumerator) const
{
    // The optional keeps the enumerator built for a null argument alive until the return. That one
    // covers the page without a replay limit.
    std::optional<CPageObjectEnumerator> whole;
    if (!enumerator)
        enumerator = &whole.emplace(m_page, nullptr, -1, -1);
    return enumerator->NeedsAnyLayerBuffer() || enumerator->HasTranslucentRun() || enumerator->HasBackgroundItem();
}

bool CPageDrawing::HasHighlightOnVisibleLayer() const
{
    for (CObject* item : m_page.GetObjects()) {
        const auto* object = static_cast<CWBObject*>(item);
        if (object->GetType() == CWBObject::kTypeHighlightStroke && m_page.IsObjectShown(object))
            return true;
    }
    return false;
}

bool CPageDrawing::HasComplexObjects() const
{
    for (CObject* item : m_page.GetObjects()) {
        const auto* object = static_cast<CWBObject*>(item);
        switch (object->GetType()) {
        case CWBObject::kTypeHighlightStroke:
            // A hidden highlighter stroke does not count by itself, but it leaves the switch and
            // still meets the eraser test below. Images, flash objects and text count even when
            // their layer is hidden.
            if (m_page.IsObjectShown(object))
                return true;
            break;
        case CWBObject::kTypeImage:
        case CWBObject::kTypeFlash:
        case CWBObject::kTypeText:
            return true;
        default:
            break;
        }
        if (object->IsErasing() && object->GetLayerId() != 0)
            return true;
    }
    return false;
}

// Walks the objects that meet the bounding rectangle from bottom to top. Any item after the object
// itself means something covers it. For an eraser, a lower run or a picture or background beneath
// it also answers false.
bool CPageDrawing::CheckPictureOverlap(const CWBObject* object) const
{
    const RECT bounds = object->GetBoundingRect();
    const CPageObjectEnumerator enumerator(m_page, &bounds, -1, -1);
    const bool erasing = object->IsErasing();
    bool found = false;
    bool pictureSeen = false;
    for (int r = 0; r < enumerator.GetRunCount(); ++r) {
        const CPageObjectEnumerator::SRun& run = enumerator.GetRun(r);
        for (int i = run.first; i <= run.last; ++i) {
            const CWBObject* item = enumerator.GetItem(i);
            if (found)
                return false; // something lies above it
            if (item == object) {
                found = true;
                if (r > 0 && erasing)
                    return false;
                continue;
            }
            const int type = item->GetType();
            if (type == CWBObject::kTypeBackground || type == CWBObject::kTypeImage || type == CWBObject::kTypeFlash)
                pictureSeen = true;
        }
        if (found && erasing && (r > 0 || pictureSeen))
            return false;
    }
    // The object may not be among the enumerated ones, for example before it joins the page. It
    // then counts as topmost: an eraser fails if there is more than one run or a picture, anything
    // else passes.
    if (!found && erasing && (enumerator.GetRunCount() > 1 || pictureSeen))
        return false;
    return true;
}

// 1000 x 500 fitted to 4 : 3 is too wide (2.0 against 1.33), so cx becomes 667; 400 x 400 is too
// narrow, so cy becomes 300. Only one extent changes, and it shrinks. cy and denominator must not
// be zero.
int CPageDrawing::ScaleToFit(int& cx, int& cy, int numerator, int denominator)
{
    const double wanted = static_cast<double>(numerator) / denominator;
    const double actual = static_cast<double>(cx) / cy;
    if (wanted < actual) {
        cx = RoundedMulDiv(cy, numerator, denominator);
        return cx;
    }
    cy = RoundedMulDiv(cx, denominator, numerator);
    return cy;
}

bool CPageDrawing::MayMeetRect(const CWBObject* object, const RECT& rect)
{
    const CRect bounds = object->GetBoundingRect();
    if (bounds.Width() == 0 || bounds.Height() == 0)
        return true;
    // An unturned object's region is its rectangle: compared as rectangles, without making a
    // region for each of the many objects a page walks past while it draws a piece.
    const bool unturned = object->GetAngle() == 0;
    // Filled only for a turned object; the lambda below may use it only in that case.
    std::optional<CRgn> region;
    if (!unturned && !object->GetRegion(region.emplace()))
        return true;
    const auto meets = [&](const RECT& r) {
        if (!unturned)
            return region->RectInRegion(&r);
        // Most of a page lies wholly beside the piece being drawn: such rectangles are told
        // apart by four comparisons (each covers at most the units up to its far corner's),
        // the rest as rectangles are.
        if (std::max(bounds.left, bounds.right) <= std::min(r.left, r.right)
            || std::max(r.left, r.right) <= std::min(bounds.left, bounds.right)
            || std::max(bounds.top, bounds.bottom) <= std::min(r.top, r.bottom)
            || std::max(r.top, r.bottom) <= std::min(bounds.top, bounds.bottom))
            return false;
        return RectFromCorners(bounds.left, bounds.top, bounds.right, bounds.bottom)
            .intersects(RectFromCorners(r.left, r.top, r.right, r.bottom));
    };
    // What the drawing reaches past the outline (pen, arrowheads) meets the rectangle when the
    // rectangle grown by that reach meets the outline.
    const CRect extent = object->GetDrawnExtent();
    // The largest overhang on any side: an outline from 100 to 200 with a drawn extent from 95 to
    // 212 gives 12. The closing 0 covers an extent that lies inside the outline, and 64 bits keep
    // the differences from overflowing.
    const int64_t reach = std::max({ int64_t(bounds.left) - extent.left, int64_t(bounds.top) - extent.top,
        int64_t(extent.right) - bounds.right, int64_t(extent.bottom) - bounds.bottom, int64_t(0) });
    if (reach == 0)
        return meets(rect);
    const auto saturate = [](int64_t value) {
        return static_cast<LONG>(
            std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
    };
    // All four sides grow by the largest overhang, so the test may let through an object that just
    // misses the rectangle, which costs only a needless drawing. Saturation keeps huge clip boxes
    // from wrapping.
    const RECT grown { saturate(int64_t(rect.left) - reach), saturate(int64_t(rect.top) - reach),
        saturate(int64_t(rect.right) + reach), saturate(int64_t(rect.bottom) + reach) };
    return meets(grown);
}
