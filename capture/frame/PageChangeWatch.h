#pragma once
// CPageChangeWatch: a small picture of one page (a thumbnail of the page list, a layer's preview)
// subscribes it to the document to learn when what it shows changes: any change of its page's
// objects, of what the page shows (the master page shows in every page) or, for a layer's
// picture, of its layer. It calls back for each; the picture is drawn again later.

#include "capture/model/ModelChangeListener.h"

#include <functional>

class CWBDoc;

class CPageChangeWatch final : public IModelChangeListener {
public:
    // layerId -1 watches the whole page.
    CPageChangeWatch(int pageId, int layerId, std::function<void()> changed);

    void SetPage(int pageId) { m_pageId = pageId; }
    int GetPageId() const { return m_pageId; }

    void OnStrokePointsAdded(
        const SChange& change, const CWBStroke& stroke, int pageId, const SNewPoints& added) override;
    void OnStrokeFinished(
        const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& released) override;
    void OnShapeAdded(const SChange& change, const CWBShape& shape, const CPage& page) override;
    void OnObjectDrawn(const CWBObject& object, const CPage& page) override;
    void OnAreaChanged(const CPage& page, const SArea& area) override;
    void OnPageContentReset(const CPage& page, const RECT* repaint) override;

private:
    // A change on the page, on the layer (-1: wherever on the page).
    void Changed(int pageId, int layerId);

    int m_pageId;
    int m_layerId;
    std::function<void()> m_changed;
};
