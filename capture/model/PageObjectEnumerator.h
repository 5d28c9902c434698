#pragma once
// CPageObjectEnumerator: a page's flattened drawing list for one drawing or test. Items come
// in drawing order (background, the page's layers in list order, then the master page's), and
// the items of one layer form a run whose flags tell whether the layer needs a transparent
// buffer so that its erasers uncover only that layer.

#include "capture/model/WBGroupObject.h"
#include "platform/base/WinTypes.h"

#include <optional>
#include <vector>

class CPage;
class CWBObject;

class CPageObjectEnumerator {
public:
    struct SRun {
        int layerId = 0;
        int first = 0; // item indices, inclusive
        int last = 0;
        bool erasing = false;
        bool translucent = false;
        bool picture = false;
    };

    // limit: how many objects of the page take part, negative for all; layerFilter -1 visits
    // every visible layer, any other value only that layer, visible or not.
    CPageObjectEnumerator(const CPage& page, const RECT* clip, int limit, int layerFilter);

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CWBObject* GetItem(int index) const { return m_items.at(static_cast<size_t>(index)); }
    int GetRunCount() const { return static_cast<int>(m_runs.size()); }
    const SRun& GetRun(int index) const { return m_runs.at(static_cast<size_t>(index)); }
    bool HasBackgroundItem() const { return m_hasBackgroundItem; }
    const CPage* GetMasterPage() const { return m_masterPage; }

    bool NeedsLayerBuffer(int runIndex) const;
    bool NeedsAnyLayerBuffer() const;
    bool HasTranslucentRun() const;

    // Translucent items: the highlighter, a mouse stroke with a partial alpha byte, a shape
    // with a translucent fill.
    static bool IsTranslucentItem(const CWBObject* object);
    static bool IsPictureItem(const CWBObject* object);

private:
    void WalkPage(const CPage& page, int limit);

    std::optional<RECT> m_clip;
    int m_layerFilter;
    bool m_hasBackgroundItem = false;
    const CPage* m_masterPage = nullptr;
    std::vector<CWBObject*> m_items;
    // The hyperlink group objects drawn above their topmost member; owned here.
    std::vector<CHyperlinkGroupMap> m_groupObjects;
    std::vector<SRun> m_runs;
};
