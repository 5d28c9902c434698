#include "capture/view/PageImageCache.h"

#include "capture/model/BackgroundProps.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBBitmapBase.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBObject.h"
#include "capture/model/WBStroke.h"
#include "capture/render/GdiplusSupport.h"
#include "platform/system/JobSystem.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

CPageImageCache::CPageImageCache(int capacity, qint64 maxPixels)
    : m_capacity(capacity > 0 ? capacity : 1)
    , m_maxPixels(maxPixels)
{
}

CPageImageCache::SEntry* CPageImageCache::Find(int pageId)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->pageId == pageId) {
            m_entries.splice(m_entries.begin(), m_entries, it);
            return &m_entries.front();
        }
    }
    return nullptr;
}

namespace {

// An older image of a page stands in for the new one only up to this size: a larger one would
// hold memory that a high zoom's image needs.
constexpr qint64 kMaxPreviewPixels = 8ll * 1000 * 1000;

// A rectangle of one picture of a page in the pixels of another picture of the same page.
QRectF MapBetweenPictures(const QRectF& rect, const SPageMapping& from, const SPageMapping& to)
{
    const double sx = static_cast<double>(to.total.cx) / from.total.cx;
    const double sy = static_cast<double>(to.total.cy) / from.total.cy;
    return QRectF(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy);
}

QRegion MapRegionBetweenPictures(const QRegion& region, const SPageMapping& from, const SPageMapping& to)
{
    QRegion mapped;
    for (const QRect& rect : region)
        mapped |= MapBetweenPictures(QRectF(rect), from, to).toAlignedRect().adjusted(-1, -1, 1, 1);
    return mapped;
}

} // namespace

CPageImageCache::SEntry* CPageImageCache::Acquire(int pageId, CSize pageSize, CSize total, const CPage* page)
{
    if (total.cx <= 0 || total.cy <= 0 || pageSize.cx <= 0 || pageSize.cy <= 0
        || static_cast<qint64>(total.cx) * total.cy > m_maxPixels) {
        // No image at this size; an older image of the page is useless now.
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->pageId == pageId) {
                m_entries.erase(it);
                break;
            }
        return nullptr;
    }
    SEntry* entry = Find(pageId);
    if (entry && entry->mapping.total == total && entry->mapping.pageSize == pageSize)
        return entry;
    // The older picture, compared with the page as it is: what the comparison learnt about the
    // page holds for the new image too.
    SEntry older;
    if (entry) {
        if (page && entry->compared && !entry->image.isNull() && entry->mapping.pageSize == pageSize
            && static_cast<qint64>(entry->image.width()) * entry->image.height() <= kMaxPreviewPixels) {
            Reconcile(*entry, page);
            // An image drawn only where it was looked at gives way to its own stand-in when
            // that one still shows the whole page (a zoom in and back out).
            const bool partial = !entry->stale.isEmpty();
            const bool previewWhole = !entry->preview.image.isNull() && entry->preview.stale.isEmpty();
            if (partial && previewWhole) {
                older.image = std::move(entry->preview.image);
                older.mapping = entry->preview.mapping;
            } else {
                older.image = std::move(entry->image);
                older.mapping = entry->mapping;
                older.stale = entry->stale;
            }
            older.drawn = std::move(entry->drawn);
            older.pageHash = entry->pageHash;
            older.compared = true;
        }
    } else {
        while (static_cast<int>(m_entries.size()) >= m_capacity) {
            KeepSmallPicture(m_entries.back());
            m_entries.pop_back();
        }
        if (page) {
            for (auto it = m_small.begin(); it != m_small.end(); ++it)
                if (it->pageId == pageId) {
                    if (it->mapping.pageSize == pageSize) {
                        Reconcile(*it, page);
                        older = std::move(*it);
                    }
                    m_small.erase(it);
                    break;
                }
        }
        m_entries.emplace_front();
        entry = &m_entries.front();
        entry->pageId = pageId;
    }
    entry->image = QImage(); // the old one goes before the new one is made
    entry->preview = SPreview();
    QImage image(total.cx, total.cy, QImage::Format_RGB32);
    if (image.isNull()) {
        m_entries.pop_front();
        return nullptr;
    }
    entry->image = std::move(image);
    entry->mapping = SPageMapping { pageSize, total, CPoint(0, 0) };
    entry->stale = QRegion(entry->image.rect());
    entry->compared = false;
    entry->drawn.clear();
    entry->drawnSinceCompare = QRegion();
    entry->underlay.Reset();
    if (older.compared && older.stale != QRegion(older.image.rect())) {
        entry->preview = SPreview { std::move(older.image), older.mapping, std::move(older.stale) };
        entry->drawn = std::move(older.drawn);
        entry->pageHash = older.pageHash;
        entry->compared = true;
    }
    return entry;
}

void CPageImageCache::KeepSmallPicture(SEntry& entry)
{
    if (!entry.compared || entry.image.isNull())
        return;
    for (auto it = m_small.begin(); it != m_small.end(); ++it)
        if (it->pageId == entry.pageId) {
            m_small.erase(it);
            break;
        }
    const int width = std::min(kSmallPictureWidth, entry.image.width());
    const int height = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(entry.image.height()) * width / entry.image.width())));
    SEntry small;
    small.pageId = entry.pageId;
    small.image = entry.image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small.mapping = SPageMapping { entry.mapping.pageSize, CSize(width, height), CPoint(0, 0) };
    // What the image did not show, or showed of objects no comparison saw, is not trusted.
    small.stale = MapRegionBetweenPictures(entry.stale | entry.drawnSinceCompare, entry.mapping, small.mapping);
    small.drawn = std::move(entry.drawn);
    small.pageHash = entry.pageHash;
    small.compared = true;
    m_small.push_front(std::move(small));
    while (static_cast<int>(m_small.size()) > kSmallPictures)
        m_small.pop_back();
}

bool CPageImageCache::ShouldPreview(const SEntry& entry, const QRect& area) const
{
    if (entry.preview.image.isNull() || m_previewObjects <= 0)
        return false;
    const QRegion due = entry.stale & (area & entry.image.rect());
    const QRect bounds = due.boundingRect();
    if (static_cast<qint64>(bounds.width()) * bounds.height() < 4 * kParallelPixels)
        return false;
    for (const QRect& rect : due)
        if (entry.preview.stale.intersects(
                MapBetweenPictures(QRectF(rect), entry.mapping, entry.preview.mapping).toAlignedRect()))
            return false;
    return CountObjectsMeeting(entry, bounds, m_previewObjects) >= m_previewObjects;
}

void CPageImageCache::DrawWithPreview(const SEntry& entry, QImage& target, const QPoint& at, const QRect& area)
{
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(at, entry.image, area);
    const QRegion due = entry.stale & area;
    if (due.isEmpty() || entry.preview.image.isNull())
        return;
    painter.setClipRegion(due.translated(at - area.topLeft()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QRect(at, area.size())), entry.preview.image,
        MapBetweenPictures(QRectF(area), entry.mapping, entry.preview.mapping));
}

void CPageImageCache::Invalidate(int pageId, const QRect& area, const CPage* page, const CWBObject* cause)
{
    for (SEntry& entry : m_entries)
        if (entry.pageId == pageId) {
            const QRect inImage = area & entry.image.rect();
            CStrokeUnderlay& underlay = entry.underlay;
            // Anything but the stroke's own area may be a change that no comparison sees.
            if (underlay.IsActive() && underlay.GetKept().intersects(inImage)
                && !(underlay.IsFinished() && underlay.GetStrokeArea().contains(inImage)
                    && (underlay.IsStroke(cause) || (page && page->GetObjects().IndexOf(underlay.GetStroke()) < 0))))
                underlay.Spoil();
            entry.stale |= inImage;
            if (!entry.preview.image.isNull())
                entry.preview.stale |= MapRegionBetweenPictures(QRegion(area), entry.mapping, entry.preview.mapping);
        }
}

void CPageImageCache::InvalidateAll(int pageId)
{
    for (SEntry& entry : m_entries)
        if (entry.pageId == pageId) {
            entry.stale = QRegion(entry.image.rect());
            entry.preview = SPreview();
            entry.underlay.Reset();
        }
    for (auto it = m_small.begin(); it != m_small.end(); ++it)
        if (it->pageId == pageId) {
            m_small.erase(it);
            break;
        }
}

void CPageImageCache::Clear()
{
    m_entries.clear();
    m_small.clear();
}

int CPageImageCache::CountObjectsMeeting(const SEntry& entry, const QRect& area, int limit)
{
    int count = 0;
    for (const SDrawnObject& object : entry.drawn)
        if (entry.mapping.ToSurface(object.extent).adjusted(-2, -2, 2, 2).intersects(area) && ++count >= limit)
            break;
    return count;
}

QRegion CPageImageCache::Refresh(
    SEntry& entry, CPage* page, const QRect& area, kavro::CJobSystem* jobs, const CPageRenderer::SPieceCopy& copy) const
{
    if (!entry.stale.intersects(area & entry.image.rect()))
        return {};
    Reconcile(entry, page);
    const QRegion due = entry.stale & (area & entry.image.rect());
    // Every tile a stroke reaches works out the stroke's outline again: a small area (an
    // undo, an erase) is drawn at once on this thread.
    const QRect dueBounds = due.boundingRect();
    if (jobs
        && (!CPageRenderer::MayDrawInParallel(page)
            || (m_parallelObjects > 0 && static_cast<qint64>(dueBounds.width()) * dueBounds.height() < kParallelPixels)
            || CountObjectsMeeting(entry, dueBounds, m_parallelObjects) < m_parallelObjects))
        jobs = nullptr;
    if (due.isEmpty())
        return {};
    // Few rectangles: a stale region made of many small pieces is drawn as its outline.
    const QRegion drawn = due.rectCount() > 16 ? QRegion(due.boundingRect()) : due;
    bool copied = true;
    for (const QRect& rect : drawn)
        copied = CPageRenderer::RenderArea(page, entry.image, rect, entry.mapping, jobs, copy) && copied;
    entry.stale -= drawn;
    entry.underlay.Redrawn(drawn);
    if (entry.stale.isEmpty())
        entry.preview = SPreview();
    return copied ? drawn : QRegion();
}

QRegion CPageImageCache::Due(SEntry& entry, const CPage* page, const QRect& area)
{
    if (!entry.stale.intersects(area & entry.image.rect()))
        return {};
    Reconcile(entry, page);
    return entry.stale & (area & entry.image.rect());
}

void CPageImageCache::MarkDrawn(SEntry& entry, const QRegion& drawn)
{
    entry.underlay.Redrawn(drawn);
    entry.stale -= drawn;
    if (entry.stale.isEmpty())
        entry.preview = SPreview();
}

namespace {

class CHash {
public:
    void Mix(uint64_t value)
    {
        m_hash ^= value;
        m_hash *= 1099511628211ull;
    }
    void Mix2(uint32_t high, uint32_t low) { Mix(static_cast<uint64_t>(high) << 32 | low); }
    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 1469598103934665603ull;
};

uint32_t FloatBits(float value)
{
    uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t ObjectHash(const CWBObject* object);

// The master page shows through a page without a background of its own (as the page draws it):
// what it shows is part of the page's picture.
const CPage* ShownMasterPage(const CPage* page)
{
    IPageDocumentLink* document = page->GetDocument();
    if (!document || page->GetPageId() == CPage::kMasterPageId || !page->HasEmptyBackground() || page->IsPreview())
        return nullptr;
    const CPage* master = document->GetPageById(CPage::kMasterPageId);
    return master != page ? master : nullptr;
}

uint64_t PageHash(const CPage* page)
{
    CHash hash;
    if (const CPage* master = ShownMasterPage(page)) {
        const CLayerList& layers = master->GetLayers();
        for (int i = 0; i < layers.GetCount(); ++i)
            hash.Mix2(static_cast<uint32_t>(layers.GetAt(i).id), layers.GetAt(i).visible ? 1u : 0u);
        const CWBArray& objects = master->GetObjects();
        for (INT_PTR i = 0; i < objects.GetSize(); ++i)
            if (const CWBObject* object = objects.GetAt(i))
                hash.Mix(ObjectHash(object));
    }
    hash.Mix2(static_cast<uint32_t>(page->GetWidth(true)), static_cast<uint32_t>(page->GetHeight(true)));
    // Smooth drawing switched in the options changes how every stroke looks.
    hash.Mix(IsSmoothDrawing() ? 1u : 0u);
    // While the writing order is replayed only the first objects show: the position counts
    // then; otherwise every object shows, whatever their number.
    const int position = page->GetReplayPosition();
    hash.Mix(position >= page->GetObjectCount() ? 1u : (static_cast<uint64_t>(position) << 1));
    const CLayerList& layers = page->GetLayers();
    for (int i = 0; i < layers.GetCount(); ++i) {
        const SLayerInfo& layer = layers.GetAt(i);
        hash.Mix2(static_cast<uint32_t>(layer.id), layer.visible ? 1u : 0u);
    }
    return hash.Value();
}

// Strokes and backgrounds are compared by what draws them; other objects count as changed at
// every comparison.
bool IsComparable(const CWBObject* object)
{
    return object->IsStroke() || object->GetType() == CWBObject::kTypeBackground;
}

uint64_t ObjectHash(const CWBObject* object)
{
    CHash hash;
    hash.Mix(reinterpret_cast<uintptr_t>(object));
    hash.Mix2(object->GetObjectId(), static_cast<uint32_t>(object->GetType()));
    hash.Mix2(static_cast<uint32_t>(object->GetLayerId()), object->IsLocked() ? 1u : 0u);
    const CRect bounds = object->GetBoundingRect();
    hash.Mix2(static_cast<uint32_t>(bounds.left), static_cast<uint32_t>(bounds.top));
    hash.Mix2(static_cast<uint32_t>(bounds.right), static_cast<uint32_t>(bounds.bottom));
    if (object->IsStroke()) {
        const auto* stroke = static_cast<const CWBStroke*>(object);
        hash.Mix2(stroke->GetColour(), stroke->GetWidth());
        const CPointArray& points = stroke->GetDisplayPoints();
        hash.Mix(static_cast<uint64_t>(points.GetSize()));
        if (!points.IsEmpty()) {
            const POINTF& first = points[0];
            const POINTF& last = points[points.GetSize() - 1];
            hash.Mix2(FloatBits(first.x), FloatBits(first.y));
            hash.Mix2(FloatBits(last.x), FloatBits(last.y));
        }
        hash.Mix2(FloatBits(stroke->GetOffsetX()), FloatBits(stroke->GetOffsetY()));
        hash.Mix2(FloatBits(stroke->GetScaleX()), FloatBits(stroke->GetScaleY()));
        hash.Mix(FloatBits(stroke->GetWidthScale()));
    } else if (object->GetType() == CWBObject::kTypeBackground) {
        // A background takes another picture and other settings in place.
        const auto* background = static_cast<const CWBBitmapBase*>(object);
        const SWBBackgroundProps& s = background->GetBackgroundProps();
        hash.Mix2(
            static_cast<uint32_t>(s.placement), (uint32_t { s.pictureOpacity } << 8) | uint32_t { s.gridOpacity });
        hash.Mix2((s.fillOn ? 1u : 0u) | (s.gridOn ? 2u : 0u) | (static_cast<uint32_t>(s.fillKind) << 2), s.fillColour);
        hash.Mix2(s.gradientTopColour, s.gradientBottomColour);
        hash.Mix2(static_cast<uint32_t>(s.gridStyle), s.gridColour);
        hash.Mix(static_cast<uint32_t>(s.gridLineWidth));
        const CWBImageData& picture = background->GetPicture();
        const Gdiplus::Bitmap* shown = picture.GetDisplayBitmap();
        hash.Mix(static_cast<uint64_t>(shown ? shown->QtImage().cacheKey() : 0));
        hash.Mix2(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(picture.GetMetafile().data())),
            static_cast<uint32_t>(picture.GetMetafile().size()));
    }
    return hash.Value();
}

} // namespace

void CPageImageCache::AdoptTopObject(SEntry& entry, const CWBObject* object)
{
    if (!entry.compared || !object)
        return;
    const RECT extent = object->GetDrawnExtent();
    // A comparison while it was drawn may have seen it with fewer points.
    if (!entry.drawn.empty() && entry.drawn.back().object == object)
        entry.drawn.back() = SDrawnObject { object, ObjectHash(object), extent };
    else
        entry.drawn.push_back(SDrawnObject { object, ObjectHash(object), extent });
    entry.drawnSinceCompare -= QRegion(entry.mapping.ToSurface(extent).adjusted(-2, -2, 2, 2));
}

void CPageImageCache::Reconcile(SEntry& entry, const CPage* page)
{
    const QRect whole = entry.image.rect();
    // Kept between comparisons: a page of many objects is compared without new memory.
    static thread_local std::vector<SDrawnObject> kept;
    std::vector<SDrawnObject>& now = kept; // this thread's, also where other threads fill it in
    now.clear();
    if (page) {
        const CWBArray& objects = page->GetObjects();
        const INT_PTR count = objects.GetSize();
        now.resize(static_cast<size_t>(count));
        auto describe = [&objects, &now](INT_PTR from, INT_PTR to) {
            for (INT_PTR i = from; i < to; ++i) {
                const CWBObject* object = objects.GetAt(i);
                now[static_cast<size_t>(i)]
                    = object ? SDrawnObject { object, ObjectHash(object), object->GetDrawnExtent() } : SDrawnObject {};
            }
        };
        // Reading every object of a crowded page waits on memory most of the time, the more so
        // after other work went through it: several threads wait at once. The page is only read.
        if (count >= 2 * kObjectsPerReader) {
            const int pieces = static_cast<int>((count + kObjectsPerReader - 1) / kObjectsPerReader);
            kavro::CJobSystem::Shared().RunParallel(kavro::EJobKind::kRedraw, pieces, [&](int piece) {
                describe(piece * kObjectsPerReader, std::min<INT_PTR>(count, (piece + 1) * kObjectsPerReader));
            });
        } else {
            describe(0, count);
        }
        now.erase(
            std::remove_if(now.begin(), now.end(), [](const SDrawnObject& drawn) { return !drawn.object; }), now.end());
    }
    const uint64_t pageHash = page ? PageHash(page) : 0;
    CStrokeUnderlay& underlay = entry.underlay;
    bool underlayStrokeGone = false;
    // What changed is out of date in the preview too: it shows the page as it was.
    // alive: whether the object may be looked at (one of the last comparison may be gone).
    // cutFrom: a piece the stroke drawn last was cut into, which lies where that stroke lay.
    auto mark = [&entry, &whole, &underlay](
                    const RECT& extent, const CWBObject* object, bool alive, bool cutFrom = false) {
        // Two pixels more on every side: anti-aliased edges and rounding.
        const QRect area = entry.mapping.ToSurface(extent).adjusted(-2, -2, 2, 2) & whole;
        entry.stale |= area;
        if (!entry.preview.image.isNull())
            entry.preview.stale |= MapRegionBetweenPictures(QRegion(area), entry.mapping, entry.preview.mapping);
        // What lies under the stroke never depends on the stroke itself.
        if (underlay.IsActive() && !cutFrom && !(alive ? underlay.IsStroke(object) : underlay.IsStrokeAddress(object))
            && underlay.GetKept().intersects(area))
            underlay.Spoil();
    };
    auto compare = [&](const SDrawnObject& old, const SDrawnObject& object) {
        if (old.hash != object.hash || !IsComparable(object.object)) {
            mark(old.extent, object.object, true);
            mark(object.extent, object.object, true);
        }
    };
    // The pieces the eraser cut the stroke drawn last into, in their order on the page.
    std::vector<const CWBObject*> pieces;
    size_t piecesEnd = 0; // in now: where the objects above the pieces begin
    if (!entry.compared || pageHash != entry.pageHash) {
        entry.stale = QRegion(whole);
        entry.preview = SPreview();
        underlay.Spoil();
    } else {
        const std::vector<SDrawnObject>& drawn = entry.drawn;
        // An edit changes a few objects in one place: the objects before and after it stand
        // in the same order in both lists and are compared pairwise; only the middle is
        // looked up.
        size_t head = 0;
        while (head < drawn.size() && head < now.size() && drawn[head].object == now[head].object) {
            compare(drawn[head], now[head]);
            ++head;
        }
        size_t tail = 0;
        while (tail < drawn.size() - head && tail < now.size() - head
            && drawn[drawn.size() - 1 - tail].object == now[now.size() - 1 - tail].object) {
            compare(drawn[drawn.size() - 1 - tail], now[now.size() - 1 - tail]);
            ++tail;
        }
        const size_t drawnEnd = drawn.size() - tail;
        const size_t nowEnd = now.size() - tail;
        std::unordered_map<const CWBObject*, size_t> before;
        before.reserve(drawnEnd - head);
        for (size_t i = head; i < drawnEnd; ++i)
            before.emplace(drawn[i].object, i);
        std::vector<bool> seen(drawnEnd - head, false);
        // The stroke drawn last alone went, and only new strokes of its layer came in its place,
        // all within its area: the eraser cut it.
        if (underlay.IsActive() && underlay.IsFinished() && drawnEnd - head == 1
            && underlay.IsStrokeAddress(drawn[head].object) && nowEnd > head) {
            for (size_t j = head; j < nowEnd; ++j) {
                const CWBObject* object = now[j].object;
                const QRect area = entry.mapping.ToSurface(now[j].extent).adjusted(-2, -2, 2, 2) & whole;
                if (before.count(object) != 0 || !object->IsStroke() || object->IsErasing()
                    || object->GetLayerId() != underlay.GetLayerId() || !underlay.GetStrokeArea().contains(area)) {
                    pieces.clear();
                    break;
                }
                pieces.push_back(object);
            }
            piecesEnd = nowEnd;
        }
        size_t lastIndex = 0;
        bool reordered = false;
        for (size_t j = head; j < nowEnd; ++j) {
            const SDrawnObject& object = now[j];
            const auto found = before.find(object.object);
            if (found == before.end()) {
                mark(object.extent, object.object, true, !pieces.empty());
                continue;
            }
            seen[found->second - head] = true;
            if (found->second < lastIndex)
                reordered = true;
            lastIndex = found->second;
            compare(drawn[found->second], object);
        }
        for (size_t i = head; i < drawnEnd; ++i)
            if (!seen[i - head]) {
                mark(drawn[i].extent, drawn[i].object, false);
                if (underlay.IsStrokeAddress(drawn[i].object))
                    underlayStrokeGone = true;
            }
        if (reordered) {
            entry.stale = QRegion(whole);
            entry.preview = SPreview();
            underlay.Spoil();
        }
    }
    entry.stale |= entry.drawnSinceCompare;
    // The stroke drawn last went, and nothing else changed under it: the pixels from before it
    // was drawn show the page again.
    // Cut by the eraser, it is put back in the image as its pieces over those pixels, when
    // nothing the page draws after them reaches there.
    if (underlayStrokeGone && underlay.IsActive() && underlay.IsFinished()
        && (pieces.empty() || PiecesLieOnTop(entry, page, now, piecesEnd))) {
        underlay.Restore(entry.image);
        CPageRenderer::DrawObjectsOver(
            page, entry.image, underlay.GetKept().boundingRect() & underlay.GetStrokeArea(), entry.mapping, pieces);
        entry.stale -= underlay.GetKept();
        entry.stale |= QRegion(underlay.GetStrokeArea()) - underlay.GetKept();
    } else if (underlayStrokeGone) {
        entry.stale |= underlay.GetStrokeArea();
    }
    if (underlayStrokeGone)
        underlay.Reset();
    if (!entry.preview.image.isNull())
        entry.preview.stale |= MapRegionBetweenPictures(entry.drawnSinceCompare, entry.mapping, entry.preview.mapping);
    entry.drawnSinceCompare = QRegion();
    entry.drawn.swap(now);
    entry.pageHash = pageHash;
    entry.compared = true;
}

bool CPageImageCache::PiecesLieOnTop(
    const SEntry& entry, const CPage* page, const std::vector<SDrawnObject>& now, size_t piecesEnd)
{
    // Only strokes, none erasing (an erasing stroke draws its layer through a buffer of its
    // own), and no master page showing over the page.
    if (!page || !CPageRenderer::MayDrawInParallel(page))
        return false;
    if (const CPage* master = ShownMasterPage(page)) {
        const CWBArray& objects = master->GetObjects();
        for (INT_PTR i = 0; i < objects.GetSize(); ++i)
            if (objects.GetAt(i) && objects.GetAt(i)->GetType() != CWBObject::kTypeBackground)
                return false;
    }
    // Layers draw in their order, each its objects in theirs: nothing of a later layer, nor
    // above the pieces on theirs, may reach the kept pixels.
    const int layerId = entry.underlay.GetLayerId();
    const CLayerList& layers = page->GetLayers();
    std::vector<int> later;
    bool found = false;
    for (int i = 0; i < layers.GetCount(); ++i) {
        const SLayerInfo& layer = layers.GetAt(i);
        if (found && layer.visible)
            later.push_back(layer.id);
        if (layer.id == layerId) {
            if (!layer.visible)
                return false;
            found = true;
        }
    }
    if (!found)
        return false;
    const QRegion& kept = entry.underlay.GetKept();
    for (size_t i = 0; i < now.size(); ++i) {
        const CWBObject* object = now[i].object;
        if (object->IsErasing())
            return false;
        const bool after = i >= piecesEnd || std::find(later.begin(), later.end(), object->GetLayerId()) != later.end();
        if (after && kept.intersects(entry.mapping.ToSurface(now[i].extent).adjusted(-2, -2, 2, 2)))
            return false;
    }
    return true;
}

void CPageImageCache::BeginUnderlay(SEntry& entry, const CWBObject* stroke) { entry.underlay.Begin(stroke); }

void CPageImageCache::KeepUnderlay(SEntry& entry, const QRect& area)
{
    if (entry.underlay.IsActive())
        entry.underlay.Keep(entry.image, area, entry.stale | entry.drawnSinceCompare);
}

void CPageImageCache::FinishUnderlay(SEntry& entry, const CWBObject* stroke)
{
    CStrokeUnderlay& underlay = entry.underlay;
    if (!underlay.IsActive() || !stroke || !underlay.IsStroke(stroke))
        return;
    // Everything the stroke may have changed: its bounds as a comparison marks them, and its
    // drawn extent as a view invalidates it when the stroke is taken off.
    const QRect area = (entry.mapping.ToSurface(stroke->GetBoundingRect()).adjusted(-2, -2, 2, 2)
                           | entry.mapping.ToSurface(stroke->GetDrawnExtent()).adjusted(-2, -2, 2, 2))
        & entry.image.rect();
    underlay.Finish(entry.image, area, entry.stale | entry.drawnSinceCompare);
}
