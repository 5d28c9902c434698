#pragma once
// CLayerPreviewAdapter: one layer of the layers panel as a page view of that layer alone,
// registered with the document while the layer is listed. Whatever changes the layer's objects
// reaches it as an invalidation, and it has the panel draw the layer's preview again.

#include "capture/document/PageViewInterface.h"
#include "capture/frame/PageChangeWatch.h"

class CWB2LayersView;
class CWBDoc;

class CLayerPreviewAdapter : public IPageViewInterface {
public:
    // Registers with the document as a view of the layer on the page.
    CLayerPreviewAdapter(CWB2LayersView& view, CWBDoc& document, int pageId, int layerId);
    ~CLayerPreviewAdapter() override;
    CLayerPreviewAdapter(const CLayerPreviewAdapter&) = delete;
    CLayerPreviewAdapter& operator=(const CLayerPreviewAdapter&) = delete;

    // Registers again as a view of the same layer on another page.
    void SetPage(int pageId);

    int GetPageId() override { return m_pageId; }
    int GetLayerId() override { return m_layerId; }
    bool IsPreview() override { return true; }
    // Any change drops the layer's preview and repaints its row.
    void InvalidateAll() override;
    void InvalidateLogicalRect(const RECT&) override { InvalidateAll(); }
    void InvalidateRegion(HRGN) override { InvalidateAll(); }
    // A preview lends no context; one asked for means the layer is drawn into.
    CDC* GetDC() override;

private:
    CWB2LayersView& m_view;
    CWBDoc& m_document;
    int m_pageId;
    int m_layerId;
    // What the page draws at once on the layer reaches the preview as a change of the layer.
    CPageChangeWatch m_changes;
};
