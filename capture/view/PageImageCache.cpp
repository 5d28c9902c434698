#include "capture/view/PageImageCache.h"

#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "capture/model/WBStroke.h"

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

CPageImageCache::SEntry* CPageImageCache::Acquire(int pageId, CSize pageSize, CSize total)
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
    if (!entry) {
        while (static_cast<int>(m_entries.size()) >= m_capacity)
            m_entries.pop_back();
        m_entries.emplace_front();
        entry = &m_entries.front();
        entry->pageId = pageId;
    }
    entry->image = QImage(); // the old one goes before the new one is made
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
    return entry;
}

void CPageImageCache::Invalidate(int pageId, const QRect& area)
{
    for (SEntry& entry : m_entries)
        if (entry.pageId == pageId)
            entry.stale |= area & entry.image.rect();
}

void CPageImageCache::InvalidateAll(int pageId)
{
    for (SEntry& entry : m_entries)
        if (entry.pageId == pageId)
            entry.stale = QRegion(entry.image.rect());
}

void CPageImageCache::Clear() { m_entries.clear(); }

int CPageImageCache::CountObjectsMeeting(const SEntry& entry, const QRect& area, int limit)
{
    int count = 0;
    for (const SDrawnObject& object : entry.drawn)
        if (entry.mapping.ToSurface(object.bounds).adjusted(-2, -2, 2, 2).intersects(area) && ++count >= limit)
            break;
    return count;
}

void CPageImageCache::Refresh(SEntry& entry, CPage* page, const QRect& area, kavro::CJobSystem* jobs) const
{
    if (!entry.stale.intersects(area & entry.image.rect()))
        return;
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
        return;
    // Few rectangles: a stale region made of many small pieces is drawn as its outline.
    if (due.rectCount() > 16) {
        CPageRenderer::RenderArea(page, entry.image, due.boundingRect(), entry.mapping, jobs);
        entry.stale -= QRegion(due.boundingRect());
        return;
    }
    for (const QRect& rect : due)
        CPageRenderer::RenderArea(page, entry.image, rect, entry.mapping, jobs);
    entry.stale -= due;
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

uint64_t PageHash(const CPage* page)
{
    CHash hash;
    hash.Mix2(static_cast<uint32_t>(page->GetWidth(true)), static_cast<uint32_t>(page->GetHeight(true)));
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
    }
    return hash.Value();
}

} // namespace

void CPageImageCache::AdoptTopObject(SEntry& entry, const CWBObject* object)
{
    if (!entry.compared || !object)
        return;
    const RECT bounds = object->GetBoundingRect();
    // A comparison while it was drawn may have seen it with fewer points.
    if (!entry.drawn.empty() && entry.drawn.back().object == object)
        entry.drawn.back() = SDrawnObject { object, ObjectHash(object), bounds };
    else
        entry.drawn.push_back(SDrawnObject { object, ObjectHash(object), bounds });
    entry.drawnSinceCompare -= QRegion(entry.mapping.ToSurface(bounds).adjusted(-2, -2, 2, 2));
}

void CPageImageCache::Reconcile(SEntry& entry, const CPage* page)
{
    const QRect whole = entry.image.rect();
    // Kept between comparisons: a page of many objects is compared without new memory.
    thread_local std::vector<SDrawnObject> now;
    now.clear();
    if (page) {
        const CWBArray& objects = page->GetObjects();
        now.reserve(static_cast<size_t>(objects.GetSize()));
        for (INT_PTR i = 0; i < objects.GetSize(); ++i) {
            const CWBObject* object = objects.GetAt(i);
            if (object)
                now.push_back(SDrawnObject { object, ObjectHash(object), object->GetBoundingRect() });
        }
    }
    const uint64_t pageHash = page ? PageHash(page) : 0;
    auto mark = [&entry, &whole](const RECT& bounds) {
        // Two pixels more on every side: anti-aliased edges and rounding.
        entry.stale |= entry.mapping.ToSurface(bounds).adjusted(-2, -2, 2, 2) & whole;
    };
    auto compare = [&](const SDrawnObject& old, const SDrawnObject& object) {
        if (old.hash != object.hash || !IsComparable(object.object)) {
            mark(old.bounds);
            mark(object.bounds);
        }
    };
    if (!entry.compared || pageHash != entry.pageHash) {
        entry.stale = QRegion(whole);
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
        size_t lastIndex = 0;
        bool reordered = false;
        for (size_t j = head; j < nowEnd; ++j) {
            const SDrawnObject& object = now[j];
            const auto found = before.find(object.object);
            if (found == before.end()) {
                mark(object.bounds);
                continue;
            }
            seen[found->second - head] = true;
            if (found->second < lastIndex)
                reordered = true;
            lastIndex = found->second;
            compare(drawn[found->second], object);
        }
        for (size_t i = head; i < drawnEnd; ++i)
            if (!seen[i - head])
                mark(drawn[i].bounds);
        if (reordered)
            entry.stale = QRegion(whole);
    }
    entry.stale |= entry.drawnSinceCompare;
    entry.drawnSinceCompare = QRegion();
    entry.drawn.swap(now);
    entry.pageHash = pageHash;
    entry.compared = true;
}
