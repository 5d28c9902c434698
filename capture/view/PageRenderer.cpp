#include "capture/view/PageRenderer.h"

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/PageDrawing.h"
#include "capture/model/WBObject.h"
#include "capture/render/WBDCWin.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/system/JobSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

void SPageMapping::Prepare(CDC& dc) const
{
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(pageSize.cx, pageSize.cy);
    dc.SetViewportExt(total.cx, total.cy);
    dc.SetViewportOrg(-origin.x, -origin.y);
}

QRect SPageMapping::ToSurface(const RECT& logical) const
{
    if (!IsValid())
        return {};
    const double sx = static_cast<double>(total.cx) / pageSize.cx;
    const double sy = static_cast<double>(total.cy) / pageSize.cy;
    const int left = static_cast<int>(std::floor(logical.left * sx)) - origin.x;
    const int top = static_cast<int>(std::floor(logical.top * sy)) - origin.y;
    const int right = static_cast<int>(std::ceil(logical.right * sx)) - origin.x;
    const int bottom = static_cast<int>(std::ceil(logical.bottom * sy)) - origin.y;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized();
}

bool CPageRenderer::MayDrawInParallel(const CPage* page)
{
    if (!page)
        return false;
    auto onlyStrokes = [](const CPage* p) {
        const CWBArray& objects = p->GetObjects();
        for (INT_PTR i = 0; i < objects.GetSize(); ++i) {
            const CWBObject* object = objects.GetAt(i);
            if (object && !object->IsStroke()
                && !(object->GetType() == CWBObject::kTypeBackground && p->HasEmptyBackground()))
                return false;
        }
        return true;
    };
    if (!onlyStrokes(page))
        return false;
    IPageDocumentLink* document = page->GetDocument();
    const CPage* master
        = document && page->GetPageId() != CPage::kMasterPageId ? document->GetPageById(CPage::kMasterPageId) : nullptr;
    return !master || onlyStrokes(master);
}

bool CPageRenderer::RenderArea(CPage* page, QImage& image, const QRect& area, const SPageMapping& mapping,
    kavro::CJobSystem* jobs, const SPieceCopy& copy, EEditedText edited)
{
    const bool copying = copy.image && copy.image != &image && !copy.image->isNull()
        && copy.image->format() == image.format() && image.depth() == 32;
    const QRect target = area & image.rect();
    if (target.isEmpty())
        return copying;
    // Taken here: a detach on a worker would race with this thread.
    uchar* copyBits = copying ? copy.image->bits() : nullptr;
    const qsizetype copyStride = copying ? copy.image->bytesPerLine() : 0;
    const QRect copyRect = copying ? copy.image->rect() : QRect();
    if (!jobs) {
        // On one thread tiles would only draw the objects that cross them again.
        RenderPiece(
            page, image.bits(), image.bytesPerLine(), image.format(), image.size(), target, mapping, nullptr, edited);
        if (copying)
            CopyPiece(image.constBits(), image.bytesPerLine(), target, copyBits, copyStride, copyRect, copy.offset);
        return copying;
    }
    // Two tiles a thread, of equal size: each piece works out again the strokes that cross
    // into it, so fewer, larger pieces repeat less; two each let a thread whose first piece
    // was quick take on another.
    const std::vector<QRect> pieces = EvenTiles(target, 2 * jobs->GetThreadCount());
    uchar* bits = image.bits(); // detaches here, on the calling thread
    const qsizetype stride = image.bytesPerLine();
    const QImage::Format format = image.format();
    const QSize size = image.size();
    auto draw = [&](int i) {
        const QRect& piece = pieces[static_cast<size_t>(i)];
        RenderPiece(page, bits, stride, format, size, piece, mapping, nullptr, edited);
        if (copying)
            CopyPiece(bits, stride, piece, copyBits, copyStride, copyRect, copy.offset);
    };
    jobs->RunParallel(kavro::EJobKind::kRedraw, static_cast<int>(pieces.size()), draw);
    return copying;
}

void CPageRenderer::CopyPiece(const uchar* bits, qsizetype bytesPerLine, const QRect& piece, uchar* copyBits,
    qsizetype copyBytesPerLine, const QRect& copyRect, const QPoint& offset)
{
    const QRect to = piece.translated(offset) & copyRect;
    if (to.isEmpty())
        return;
    const QPoint from = to.topLeft() - offset;
    for (int y = 0; y < to.height(); ++y)
        std::memcpy(copyBits + static_cast<qsizetype>(to.y() + y) * copyBytesPerLine + to.x() * 4,
            bits + static_cast<qsizetype>(from.y() + y) * bytesPerLine + from.x() * 4,
            static_cast<size_t>(to.width()) * 4);
}

std::vector<QRect> CPageRenderer::EvenTiles(const QRect& area, int count)
{
    std::vector<QRect> pieces;
    if (area.isEmpty() || count <= 0)
        return pieces;
    // Of the grids of count tiles, the one whose tiles are nearest to square: they have the
    // shortest borders, which the strokes crossing them pay for.
    int columns = 1;
    double bestSkew = std::numeric_limits<double>::infinity();
    for (int c = 1; c <= count; ++c) {
        if (count % c != 0)
            continue;
        const double skew = std::fabs(
            std::log(static_cast<double>(area.width()) * (count / c) / (static_cast<double>(area.height()) * c)));
        if (skew < bestSkew) {
            bestSkew = skew;
            columns = c;
        }
    }
    int rows = count / columns;
    columns = std::clamp(columns, 1, std::max(1, area.width() / kSmallestTile));
    rows = std::clamp(rows, 1, std::max(1, area.height() / kSmallestTile));
    for (int row = 0; row < rows; ++row) {
        const int top = area.top() + static_cast<int>(static_cast<qint64>(area.height()) * row / rows);
        const int bottom = area.top() + static_cast<int>(static_cast<qint64>(area.height()) * (row + 1) / rows);
        for (int column = 0; column < columns; ++column) {
            const int left = area.left() + static_cast<int>(static_cast<qint64>(area.width()) * column / columns);
            const int right
                = area.left() + static_cast<int>(static_cast<qint64>(area.width()) * (column + 1) / columns);
            pieces.push_back(QRect(left, top, right - left, bottom - top));
        }
    }
    return pieces;
}

std::vector<QRect> CPageRenderer::Tiles(const QRegion& region, int tile)
{
    std::vector<QRect> pieces;
    const QRect bounds = region.boundingRect();
    if (bounds.isEmpty() || tile <= 0)
        return pieces;
    for (int row = bounds.top() / tile; row <= bounds.bottom() / tile; ++row)
        for (int column = bounds.left() / tile; column <= bounds.right() / tile; ++column) {
            const QRect cell(column * tile, row * tile, tile, tile);
            // A cell the region only partly covers is drawn whole within the region's outline.
            if (region.intersects(cell))
                pieces.push_back(cell & bounds);
        }
    return pieces;
}

bool CPageRenderer::RenderPiece(CPage* page, uchar* bits, qsizetype bytesPerLine, QImage::Format format,
    const QSize& imageSize, const QRect& piece, const SPageMapping& mapping, const std::atomic<bool>* stop,
    EEditedText edited)
{
    // A view onto the piece's rectangle of the shared image: each tile has a paint device of
    // its own, and tiles never overlap.
    QImage tile(bits + piece.y() * bytesPerLine + piece.x() * 4, piece.width(), piece.height(), bytesPerLine, format);
    auto drawPage = [page, stop, edited](CWBDCWin& drawing) {
        drawing.SetStopFlag(stop);
        drawing.SetLeavesOutEditedText(edited == EEditedText::kLeftOut);
        page->Draw(drawing, true, true, false, CPage::kDrawFlagsView, -1, false, 0, 0, false);
        return !drawing.WasStopped();
    };
    if (!stop) {
        tile.fill(Qt::white);
        if (page && mapping.IsValid())
            DrawInPiece(bits, bytesPerLine, format, imageSize, piece, mapping, drawPage);
        return true;
    }
    if (stop->load(std::memory_order_relaxed))
        return false;
    // Aside, on a surface of the size the piece's device reaches (the same device geometry, so
    // the same pixels); one per worker, kept between pieces.
    const QRect reach = piece.adjusted(-kHairlineMargin, -kHairlineMargin, kHairlineMargin, kHairlineMargin)
        & QRect(QPoint(0, 0), imageSize);
    thread_local QImage aside;
    if (aside.format() != format || aside.width() < reach.width() || aside.height() < reach.height())
        aside = QImage(std::max(reach.width(), 2 * kHairlineMargin + kTileSize),
            std::max(reach.height(), 2 * kHairlineMargin + kTileSize), format);
    if (aside.isNull())
        return false;
    const QRect inAside = piece.translated(-reach.topLeft());
    QImage(aside.scanLine(inAside.top()) + inAside.left() * 4, inAside.width(), inAside.height(), aside.bytesPerLine(),
        format)
        .fill(Qt::white);
    if (page && mapping.IsValid()) {
        SPageMapping local = mapping;
        local.origin = CPoint(mapping.origin.x + reach.x(), mapping.origin.y + reach.y());
        bool whole = true;
        DrawInPiece(aside.bits(), aside.bytesPerLine(), format, reach.size(), inAside, local,
            [&](CWBDCWin& drawing) { whole = drawPage(drawing); });
        if (!whole)
            return false;
    }
    for (int y = 0; y < piece.height(); ++y)
        std::memcpy(tile.scanLine(y), aside.constScanLine(inAside.top() + y) + inAside.left() * 4,
            static_cast<size_t>(piece.width()) * 4);
    return true;
}

void CPageRenderer::DrawObjectsOver(const CPage* page, QImage& image, const QRect& area, const SPageMapping& mapping,
    const std::vector<const CWBObject*>& objects)
{
    const QRect piece = area & image.rect();
    if (!page || !mapping.IsValid() || piece.isEmpty() || objects.empty())
        return;
    DrawInPiece(image.bits(), image.bytesPerLine(), image.format(), image.size(), piece, mapping,
        [page, &objects](CWBDCWin& drawing) {
            drawing.SetLeavesOutEditedText(true);
            CPageDrawing(*page).DrawObjectsOver(
                drawing, objects.data(), static_cast<int>(objects.size()), CPage::kDrawFlagsView);
        });
}

void CPageRenderer::DrawInPiece(uchar* bits, qsizetype bytesPerLine, QImage::Format format, const QSize& imageSize,
    const QRect& piece, const SPageMapping& mapping, const std::function<void(CWBDCWin&)>& draw)
{
    // Qt cuts hairlines where they leave the paint device and rounds the cut, which moves them
    // by a pixel near the cut: the device reaches past the piece (into the neighbours' memory,
    // up to the image's own edges) and a clip keeps the drawing inside the piece, so a piece
    // shows what drawing the whole image at once shows.
    const QRect reach = piece.adjusted(-kHairlineMargin, -kHairlineMargin, kHairlineMargin, kHairlineMargin)
        & QRect(QPoint(0, 0), imageSize);
    QImage area(bits + reach.y() * bytesPerLine + reach.x() * 4, reach.width(), reach.height(), bytesPerLine, format);
    CDC dc;
    if (!dc.AttachImage(&area))
        return;
    // In device pixels, before the page's mapping is set.
    dc.IntersectClipRect(
        piece.x() - reach.x(), piece.y() - reach.y(), piece.right() + 1 - reach.x(), piece.bottom() + 1 - reach.y());
    SPageMapping local = mapping;
    local.origin = CPoint(mapping.origin.x + reach.x(), mapping.origin.y + reach.y());
    local.Prepare(dc);
    CWBDCWin drawing(&dc);
    draw(drawing);
}
