/*
 * Stands between the model's change notices and the outbox, and keeps the private layer's content
 * from going out. Each notice is first tested as a whole by Leaves; those that pass reach the
 * outbox method of the same name. A notice that lists several objects may mix private and shared
 * ones, so its list is also cut down by Shared before it is passed on. The filter itself keeps no
 * record of what it has let through.
 */
#include "capture/outbox/PrivateLayerFilter.h"

#include "capture/model/LayerList.h"

#include <algorithm>
#include <vector>

namespace {

// The objects of the list that do not lie on the private layer.
std::vector<IModelChangeListener::SObjectRef> Shared(std::span<const IModelChangeListener::SObjectRef> objects)
{
    // The order of the list is kept. Callers hold the result in a local variable because the
    // outbox receives it as a span, which must not outlive the vector.
    std::vector<IModelChangeListener::SObjectRef> shared;
    shared.reserve(objects.size());
    for (const auto& object : objects)
        if (object.layerId != CLayerList::kPrivateLayer)
            shared.push_back(object);
    return shared;
}

} // namespace

// Stops what a peer did, which would otherwise be sent out again, and what touches the private
// layer alone. A change that touches private and shared layers together passes, so list handlers
// must still filter object by object.
bool CPrivateLayerFilter::Leaves(const SChange& change)
{
    // A change that names no layer is one of the page as a whole, or of a group whose members
    // are not known to this page.
    return change.origin != EChangeOrigin::kPeer && !change.layers.IsPrivateOnly();
}

void CPrivateLayerFilter::OnObjectAdded(const SChange& change, const CWBObject& object, const CPage& page)
{
    if (Leaves(change))
        m_outbox.OnObjectAdded(change, object, page);
}

void CPrivateLayerFilter::OnObjectRestored(const SChange& change, const CWBObject& object, const CPage& page)
{
    if (Leaves(change))
        m_outbox.OnObjectRestored(change, object, page);
}

void CPrivateLayerFilter::OnTextBoxAdded(const SChange& change, const CWBText& text, const CPage& page)
{
    if (Leaves(change))
        m_outbox.OnTextBoxAdded(change, text, page);
}

bool CPrivateLayerFilter::OnObjectStateChanged(const SChange& change, const CWBObject& object, int pageId)
{
    // When the change is held back, the outbox is not called and the answer is false, the same as
    // when the outbox itself says false.
    return Leaves(change) && m_outbox.OnObjectStateChanged(change, object, pageId);
}

void CPrivateLayerFilter::OnObjectsDeleted(const SChange& change, int pageId, std::span<const SObjectRef> objects)
{
    if (!Leaves(change))
        return;
    // With object 4 on a shared layer and 9 on the private one, only 4 is told as deleted. The
    // change is rebuilt from the kept objects, so it matches the list that goes with it.
    const auto shared = Shared(objects);
    if (!shared.empty())
        m_outbox.OnObjectsDeleted(SChange::Of(shared), pageId, shared);
}

void CPrivateLayerFilter::OnObjectOrderChanged(
    const SChange& change, const CWBObject& object, int pageId, int32_t lowerId)
{
    if (Leaves(change))
        m_outbox.OnObjectOrderChanged(change, object, pageId, lowerId);
}

void CPrivateLayerFilter::OnObjectLinkChanged(
    const SChange& change, const CWBObject& object, int pageId, const CString& link)
{
    if (Leaves(change))
        m_outbox.OnObjectLinkChanged(change, object, pageId, link);
}

void CPrivateLayerFilter::OnGroupParentChanged(const SChange& change, int pageId, int32_t groupId, int32_t parentId)
{
    if (Leaves(change))
        m_outbox.OnGroupParentChanged(change, pageId, groupId, parentId);
}

void CPrivateLayerFilter::OnGroupMembersChanged(
    const SChange& change, int pageId, int32_t groupId, std::span<const SObjectRef> members)
{
    // A group made of private objects only is never told; an empty list is a release of its own.
    if (!Leaves(change))
        return;
    // A mixed group goes out with its shared members only, so the list told can be shorter than
    // the group on this page.
    const auto shared = Shared(members);
    if (shared.empty() && !members.empty())
        return;
    m_outbox.OnGroupMembersChanged(change, pageId, groupId, shared);
}

void CPrivateLayerFilter::OnGroupLinkChanged(const SChange& change, int pageId, int32_t groupId, const CString& link)
{
    if (Leaves(change))
        m_outbox.OnGroupLinkChanged(change, pageId, groupId, link);
}

void CPrivateLayerFilter::OnLayerAdded(const SChange& change, const CPage& page, int layerId)
{
    if (Leaves(change))
        m_outbox.OnLayerAdded(change, page, layerId);
}

void CPrivateLayerFilter::OnLayerChanged(const SChange& change, const CPage& page, int layerId, unsigned what)
{
    if (Leaves(change))
        m_outbox.OnLayerChanged(change, page, layerId, what);
}

void CPrivateLayerFilter::OnLayerDeleted(const SChange& change, int pageId, int layerId)
{
    if (Leaves(change))
        m_outbox.OnLayerDeleted(change, pageId, layerId);
}

void CPrivateLayerFilter::OnLayerMoved(const SChange& change, const CPage& page, int layerId)
{
    if (Leaves(change))
        m_outbox.OnLayerMoved(change, page, layerId);
}

void CPrivateLayerFilter::OnUndoBatch(const SChange& change, int pageId, int code)
{
    if (Leaves(change))
        m_outbox.OnUndoBatch(change, pageId, code);
}

void CPrivateLayerFilter::OnMarkerSettingsChanged(const SChange& change, int pageId, const SMarkerSettings& settings)
{
    if (Leaves(change))
        m_outbox.OnMarkerSettingsChanged(change, pageId, settings);
}

void CPrivateLayerFilter::OnPageSizeChanged(const SChange& change, const CPage& page)
{
    if (Leaves(change))
        m_outbox.OnPageSizeChanged(change, page);
}

// Start, points and end of a stroke are each tested on their own. They have to get the same
// answer: the outbox makes an entry for the stroke at its start and drops it at its finish or
// abandonment, so a stroke let in but not out would leave its entry behind.
void CPrivateLayerFilter::OnStrokeStarted(
    const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& first)
{
    if (Leaves(change))
        m_outbox.OnStrokeStarted(change, stroke, pageId, first);
}

void CPrivateLayerFilter::OnStrokePointsAdded(
    const SChange& change, const CWBStroke& stroke, int pageId, const SNewPoints& added)
{
    if (Leaves(change))
        m_outbox.OnStrokePointsAdded(change, stroke, pageId, added);
}

void CPrivateLayerFilter::OnStrokeFinished(
    const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& released)
{
    if (Leaves(change))
        m_outbox.OnStrokeFinished(change, stroke, pageId, released);
}

// The stroke is known here only by its reference, so the decision rests on the change alone, as
// for the other stroke notices.
void CPrivateLayerFilter::OnStrokeAbandoned(
    const SChange& change, const SObjectRef& stroke, int pageId, int strokeType, const SWBPoint& lastPoint)
{
    if (Leaves(change))
        m_outbox.OnStrokeAbandoned(change, stroke, pageId, strokeType, lastPoint);
}

void CPrivateLayerFilter::OnPartialErase(const SChange& change, const CPage& page, std::span<const SObjectRef> removed,
    std::span<const std::pair<uint32_t, uint32_t>> pieces)
{
    if (!Leaves(change))
        return;
    // Each piece lies on the layer of the stroke it was cut from, which the change names.
    const auto shared = Shared(removed);
    // A pair holds the source stroke's id first and the new piece's id second. If 5 is private and
    // 7 shared, the pairs (5, 20) and (7, 21) leave only (7, 21), so no piece of a private stroke
    // is told.
    std::vector<std::pair<uint32_t, uint32_t>> sharedPieces;
    for (const auto& piece : pieces)
        if (std::any_of(shared.begin(), shared.end(), [&](const SObjectRef& s) { return s.id == piece.first; }))
            sharedPieces.push_back(piece);
    // The outbox sends its opening and closing batch messages even for empty lists, so an erase
    // that touched nothing shared has to be stopped here.
    if (!shared.empty() || !sharedPieces.empty())
        m_outbox.OnPartialErase(SChange::Of(shared), page, shared, sharedPieces);
}

void CPrivateLayerFilter::OnStrokePenChanged(const SChange& change, const CWBStroke& stroke, const CPage& page)
{
    if (Leaves(change))
        m_outbox.OnStrokePenChanged(change, stroke, page);
}

void CPrivateLayerFilter::OnShapeAdded(const SChange& change, const CWBShape& shape, const CPage& page)
{
    if (Leaves(change))
        m_outbox.OnShapeAdded(change, shape, page);
}
