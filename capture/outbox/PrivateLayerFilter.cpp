#include "capture/outbox/PrivateLayerFilter.h"

#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBStroke.h"
#include "capture/model/WBText.h"

#include <vector>

namespace {

// The objects of the list that do not lie on the private layer.
std::vector<IModelChangeListener::SObjectRef> Shared(std::span<const IModelChangeListener::SObjectRef> objects)
{
    std::vector<IModelChangeListener::SObjectRef> shared;
    shared.reserve(objects.size());
    for (const auto& object : objects)
        if (!CPrivateLayerFilter::IsPrivate(object.layerId))
            shared.push_back(object);
    return shared;
}

} // namespace

bool CPrivateLayerFilter::IsPrivate(int32_t layerId) { return layerId == CLayerList::kPrivateLayer; }

void CPrivateLayerFilter::OnObjectAdded(const CWBObject& object, const CPage& page)
{
    if (!IsPrivate(object.GetLayerId()))
        m_outbox.OnObjectAdded(object, page);
}

void CPrivateLayerFilter::OnObjectRestored(const CWBObject& object, const CPage& page)
{
    if (!IsPrivate(object.GetLayerId()))
        m_outbox.OnObjectRestored(object, page);
}

void CPrivateLayerFilter::OnTextBoxAdded(const CWBText& text, const CPage& page)
{
    if (!IsPrivate(text.GetLayerId()))
        m_outbox.OnTextBoxAdded(text, page);
}

bool CPrivateLayerFilter::OnObjectStateChanged(const CWBObject& object, int pageId)
{
    return !IsPrivate(object.GetLayerId()) && m_outbox.OnObjectStateChanged(object, pageId);
}

void CPrivateLayerFilter::OnObjectsDeleted(int pageId, std::span<const SObjectRef> objects)
{
    const auto shared = Shared(objects);
    if (!shared.empty())
        m_outbox.OnObjectsDeleted(pageId, shared);
}

void CPrivateLayerFilter::OnObjectOrderChanged(const CWBObject& object, int pageId, int32_t lowerId)
{
    if (!IsPrivate(object.GetLayerId()))
        m_outbox.OnObjectOrderChanged(object, pageId, lowerId);
}

void CPrivateLayerFilter::OnObjectLinkChanged(const CWBObject& object, int pageId, const CString& link)
{
    if (!IsPrivate(object.GetLayerId()))
        m_outbox.OnObjectLinkChanged(object, pageId, link);
}

void CPrivateLayerFilter::OnGroupParentChanged(int pageId, int32_t groupId, int32_t parentId)
{
    m_outbox.OnGroupParentChanged(pageId, groupId, parentId);
}

void CPrivateLayerFilter::OnGroupMembersChanged(int pageId, int32_t groupId, std::span<const SObjectRef> members)
{
    // A group made of private objects only is never told; an empty list is a release of its own.
    const auto shared = Shared(members);
    if (shared.empty() && !members.empty())
        return;
    m_outbox.OnGroupMembersChanged(pageId, groupId, shared);
}

void CPrivateLayerFilter::OnGroupLinkChanged(int pageId, int32_t groupId, const CString& link)
{
    m_outbox.OnGroupLinkChanged(pageId, groupId, link);
}

void CPrivateLayerFilter::OnLayerAdded(const CPage& page, int layerId)
{
    if (!IsPrivate(layerId))
        m_outbox.OnLayerAdded(page, layerId);
}

void CPrivateLayerFilter::OnLayerChanged(const CPage& page, int layerId, unsigned what)
{
    if (!IsPrivate(layerId))
        m_outbox.OnLayerChanged(page, layerId, what);
}

void CPrivateLayerFilter::OnLayerDeleted(int pageId, int layerId)
{
    if (!IsPrivate(layerId))
        m_outbox.OnLayerDeleted(pageId, layerId);
}

void CPrivateLayerFilter::OnLayerMoved(const CPage& page, int layerId)
{
    if (!IsPrivate(layerId))
        m_outbox.OnLayerMoved(page, layerId);
}

void CPrivateLayerFilter::OnUndoBatch(int pageId, int code) { m_outbox.OnUndoBatch(pageId, code); }

void CPrivateLayerFilter::OnMarkerSettingsChanged(int pageId, const SMarkerSettings& settings)
{
    m_outbox.OnMarkerSettingsChanged(pageId, settings);
}

void CPrivateLayerFilter::OnPageSizeChanged(const CPage& page) { m_outbox.OnPageSizeChanged(page); }

void CPrivateLayerFilter::OnStrokeStarted(const CWBStroke& stroke, int pageId, const SWBPoint& first)
{
    if (!IsPrivate(stroke.GetLayerId()))
        m_outbox.OnStrokeStarted(stroke, pageId, first);
}

void CPrivateLayerFilter::OnStrokePointsAdded(const CWBStroke& stroke, int pageId, const SNewPoints& added)
{
    if (!IsPrivate(stroke.GetLayerId()))
        m_outbox.OnStrokePointsAdded(stroke, pageId, added);
}

void CPrivateLayerFilter::OnStrokeFinished(const CWBStroke& stroke, int pageId, const SWBPoint& released)
{
    if (!IsPrivate(stroke.GetLayerId()))
        m_outbox.OnStrokeFinished(stroke, pageId, released);
}

void CPrivateLayerFilter::OnStrokeAbandoned(
    const SObjectRef& stroke, int pageId, int strokeType, const SWBPoint& lastPoint)
{
    if (!IsPrivate(stroke.layerId))
        m_outbox.OnStrokeAbandoned(stroke, pageId, strokeType, lastPoint);
}

void CPrivateLayerFilter::OnPartialErase(
    const CPage& page, std::span<const SObjectRef> removed, std::span<const std::pair<uint32_t, uint32_t>> pieces)
{
    // Each piece lies on the layer of the stroke it was cut from.
    const auto shared = Shared(removed);
    std::vector<std::pair<uint32_t, uint32_t>> sharedPieces;
    for (const auto& piece : pieces) {
        const CWBObject* object = page.FindObjectById(piece.second);
        if (object && !IsPrivate(object->GetLayerId()))
            sharedPieces.push_back(piece);
    }
    if (!shared.empty() || !sharedPieces.empty())
        m_outbox.OnPartialErase(page, shared, sharedPieces);
}

void CPrivateLayerFilter::OnStrokePenChanged(const CWBStroke& stroke, const CPage& page)
{
    if (!IsPrivate(stroke.GetLayerId()))
        m_outbox.OnStrokePenChanged(stroke, page);
}

void CPrivateLayerFilter::OnShapeAdded(const CWBShape& shape, const CPage& page)
{
    if (!IsPrivate(shape.GetLayerId()))
        m_outbox.OnShapeAdded(shape, page);
}
