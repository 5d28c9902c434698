/*
 * Flattens a page into one list of object pointers inside the constructor: the background comes
 * first, then WalkPage runs over the page and, where one shows through, over the master page.
 * WalkPage also gathers a run for each layer that yields items, and the buffer and translucency
 * queries later read those runs without touching the pages again. The page objects are borrowed,
 * so the pages must outlive the enumerator, and the list does not follow later edits.
 */
#include "capture/model/PageObjectEnumerator.h"

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/PageDrawing.h"
#include "capture/model/WBStroke.h"

#include <algorithm>

CPageObjectEnumerator::CPageObjectEnumerator(const CPage& page, const RECT* clip, int limit, int layerFilter)
    : m_layerFilter(layerFilter)
{
    if (clip)
        m_clip = *clip;

    // The master page shows through a page without a background of its own, except in
    // previews and on the master page itself.
    if (layerFilter == -1 && page.GetPageId() != CPage::kMasterPageId && page.HasEmptyBackground() && !page.IsPreview()
        && page.GetDocument()) {
        // A document without a master page gives null here, and the page's own background is then
        // used below.
        const CPage* master = page.GetDocument()->GetPageById(CPage::kMasterPageId);
        if (master != &page)
            m_masterPage = master;
    }

    const CPage& backgroundPage = m_masterPage ? *m_masterPage : page;
    // The background skips the clip test and always becomes item 0 and run 0. NeedsLayerBuffer
    // relies on that position. With a layer filter there is no background item at all.
    if (CWBObject* background = backgroundPage.GetBackground(); background && layerFilter == -1) {
        m_items.push_back(background);
        m_runs.push_back(SRun { 0, 0, 0, true, false, true });
        m_hasBackgroundItem = true;
    }

    // The limit counts objects of the page itself, so the master page is walked with -1, in full.
    WalkPage(page, limit);
    if (m_masterPage)
        WalkPage(*m_masterPage, -1);
}

void CPageObjectEnumerator::WalkPage(const CPage& page, int limit)
{
    const CWBArray& objects = page.GetObjects();
    const int count = static_cast<int>(objects.GetSize());
    const int end = limit < 0 ? count : std::min(limit, count);
    const CLayerList& layers = page.GetLayers();
    // Each walk gets its own map, which stays in the member because m_items keeps raw pointers to
    // the marks in it. The reference is good for this walk: the next walk's emplace_back may move
    // the maps, though not the marks they point to.
    m_groupObjects.emplace_back();
    CHyperlinkGroupMap& groups = m_groupObjects.back();
    if (!page.GetGroupMap().GetTexts().empty())
        objects.BuildHyperlinkGroups(groups, page.GetGroupMap(), true);

    for (int l = 0; l < layers.GetCount(); ++l) {
        const SLayerInfo& layer = layers.GetAt(l);
        if (m_layerFilter == -1 ? !layer.visible : layer.id != m_layerFilter)
            continue;
        bool runStarted = false;
        bool nonPictureTaken = false;
        // Order matters: an object outside the clip returns before it sets nonPictureTaken, so an
        // eraser above it is dropped too unless another non-picture was taken on the layer.
        const auto take = [&](CWBObject* object) {
            // An eraser with nothing but pictures below it on its layer has nothing to erase.
            if (object->IsErasing() && !nonPictureTaken)
                return;
            if (m_clip && !CPageDrawing::MayMeetRect(object, *m_clip))
                return;
            const int index = static_cast<int>(m_items.size());
            m_items.push_back(object);
            // The run is opened by the first item taken, so a layer that yields none leaves no
            // run, and back() below is this layer's own. With a background at 0 and three items on
            // the first layer, the run spans 1 to 3.
            if (!runStarted) {
                m_runs.push_back(SRun { layer.id, index, index, false, false, false });
                runStarted = true;
            }
            SRun& run = m_runs.back();
            run.last = index;
            run.erasing = run.erasing || object->IsErasing();
            run.translucent = run.translucent || IsTranslucentItem(object);
            run.picture = run.picture || IsPictureItem(object);
            if (!IsPictureItem(object))
                nonPictureTaken = true;
        };
        for (int i = 0; i < end; ++i) {
            CWBObject* object = objects.GetAt(i);
            // Background objects are left out here because the constructor has already placed the
            // one to draw.
            if (object->GetType() == CWBObject::kTypeBackground || object->GetLayerId() != layer.id)
                continue;
            take(object);
            // Each linked group's mark lies directly above its topmost member.
            if (groups.empty())
                continue;
            // Several marks may share one topmost member. They pass through take as well, so each
            // is clipped by its own area, even when the member itself was rejected.
            const auto [from, to] = groups.equal_range(object->GetObjectId());
            for (auto it = from; it != to; ++it)
                take(it->second.get());
        }
    }
}

bool CPageObjectEnumerator::IsPictureItem(const CWBObject* object)
{
    const int type = object->GetType();
    return type == CWBObject::kTypeImage || type == CWBObject::kTypeFlash;
}

bool CPageObjectEnumerator::IsTranslucentItem(const CWBObject* object)
{
    switch (object->GetType()) {
    case CWBObject::kTypeHighlightStroke:
        return true;
    case CWBObject::kTypeMouseStroke: {
        const auto* stroke = dynamic_cast<const CWBStroke*>(object);
        return stroke && stroke->HasTranslucentColor();
    }
    default:
        // A shape with a translucent fill joins this test once the shape kind exposes it.
        return false;
    }
}

// Above run 0, an erasing run without translucent items needs a buffer. Run 0 never does when it
// is the background, and otherwise must hold a picture as well: strokes with an eraser give false
// at index 0 but true at index 1.
bool CPageObjectEnumerator::NeedsLayerBuffer(int runIndex) const
{
    const SRun& run = GetRun(runIndex);
    if (runIndex > 0)
        return run.erasing && !run.translucent;
    if (m_hasBackgroundItem)
        return false;
    return run.picture && run.erasing && !run.translucent;
}

bool CPageObjectEnumerator::NeedsAnyLayerBuffer() const
{
    for (int i = 0; i < GetRunCount(); ++i)
        if (NeedsLayerBuffer(i))
            return true;
    return false;
}

bool CPageObjectEnumerator::HasTranslucentRun() const
{
    for (const SRun& run : m_runs)
        if (run.translucent)
            return true;
    return false;
}
