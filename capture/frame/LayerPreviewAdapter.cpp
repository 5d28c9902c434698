/*
 * Ties one layer's preview to the document by two registrations, as a page view and as a change
 * subscriber, and turns what arrives through either into one refresh of the layer's row.
 */
#include "capture/frame/LayerPreviewAdapter.h"

#include "capture/document/WBDoc.h"
#include "capture/frame/WB2LayersView.h"

CLayerPreviewAdapter::CLayerPreviewAdapter(CWB2LayersView& view, CWBDoc& document, int pageId, int layerId)
    : m_view(view)
    , m_document(document)
    , m_pageId(pageId)
    , m_layerId(layerId)
    , m_changes(pageId, layerId, [this] { InvalidateAll(); })
{
    m_document.AddPageView(this);
    m_document.SubscribeToChanges(m_changes);
}

CLayerPreviewAdapter::~CLayerPreviewAdapter()
{
    m_document.UnsubscribeFromChanges(m_changes);
    m_document.RemovePageView(this);
}

void CLayerPreviewAdapter::SetPage(int pageId)
{
    // Taken off before m_pageId changes, so the page id stays constant for as long as the view is
    // registered.
    m_document.RemovePageView(this);
    m_pageId = pageId;
    m_changes.SetPage(pageId);
    m_document.AddPageView(this);
}

void CLayerPreviewAdapter::InvalidateAll()
{
    m_view.DropPreview(m_layerId);
    m_view.InvalidateLayerItem(m_layerId);
}

CDC* CLayerPreviewAdapter::GetDC()
{
    InvalidateAll();
    return nullptr;
}
