#include "capture/view/PageImageCache.h"

#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "capture/model/WBStroke.h"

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

void CPageImageCache::Refresh(SEntry& entry, CPage* page, const QRect& area, CTileWorkers* workers)
{
    const QRegion due = entry.stale & (area & entry.image.rect());
    if (due.isEmpty())
        return;
    // Few rectangles: a stale region made of many small pieces is drawn as its outline.
    if (due.rectCount() > 16) {
        CPageRenderer::RenderArea(page, entry.image, due.boundingRect(), entry.mapping, workers);
        entry.stale -= QRegion(due.boundingRect());
        return;
    }
    for (const QRect& rect : due)
        CPageRenderer::RenderArea(page, entry.image, rect, entry.mapping, workers);
    entry.stale -= due;
}

uint64_t CPageImageCache::Signature(const CPage* page)
{
    if (!page)
        return 0;
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint64_t value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    mix(static_cast<uint64_t>(page->GetWidth(true)) << 32 | static_cast<uint32_t>(page->GetHeight(true)));
    mix(static_cast<uint64_t>(page->GetReplayPosition()));
    const CWBArray& objects = page->GetObjects();
    for (INT_PTR i = 0; i < objects.GetSize(); ++i) {
        const CWBObject* object = objects.GetAt(i);
        if (!object)
            continue;
        mix(reinterpret_cast<uintptr_t>(object));
        mix(object->GetObjectId());
        mix(static_cast<uint64_t>(object->GetType()));
        mix(static_cast<uint64_t>(object->GetLayerId()));
        const CRect bounds = object->GetBoundingRect();
        mix(static_cast<uint64_t>(static_cast<uint32_t>(bounds.left)) << 32 | static_cast<uint32_t>(bounds.top));
        mix(static_cast<uint64_t>(static_cast<uint32_t>(bounds.right)) << 32 | static_cast<uint32_t>(bounds.bottom));
        if (object->IsStroke()) {
            const auto* stroke = static_cast<const CWBStroke*>(object);
            mix(static_cast<uint64_t>(stroke->GetColour()) << 32 | stroke->GetWidth());
            mix(static_cast<uint64_t>(stroke->GetDisplayPoints().GetSize()));
        }
    }
    const CLayerList& layers = page->GetLayers();
    for (int i = 0; i < layers.GetCount(); ++i)
        mix(static_cast<uint64_t>(static_cast<uint32_t>(layers.GetAt(i).id)) << 8 | (layers.GetAt(i).visible ? 1 : 0));
    return hash;
}
