/*
 * Fans each change out to a list of subscribers, one after another on the caller's stack, so a
 * publisher gets control back only when the last one has returned. Changes that carry an SChange
 * are first copied by Stamped(), which writes in the origin in force, and then handed to Each();
 * the view and document notices go to Each() directly. Each() and Unsubscribe() share the pass
 * counter and the m_left mark, which keep list positions steady while subscribers come and go in
 * the middle of a pass.
 */
#include "capture/model/ModelChangeMulticast.h"

#include <algorithm>
#include <utility>

// The list keeps bare pointers and owns nothing, so a listener has to unsubscribe before it is
// destroyed. One that leaves and subscribes again goes to the end of the order.
void CModelChangeMulticast::Subscribe(IModelChangeListener& listener)
{
    if (!IsSubscribed(listener))
        m_listeners.push_back(&listener);
}

void CModelChangeMulticast::Unsubscribe(IModelChangeListener& listener)
{
    const auto it = std::find(m_listeners.begin(), m_listeners.end(), &listener);
    if (it == m_listeners.end())
        return;
    // While a change is passed on, the others keep the places the loop expects them at.
    if (m_passing > 0) {
        *it = nullptr;
        // Tells the end of the outermost pass that there are empty places to remove.
        m_left = true;
    } else {
        // No loop is running here, so the entry can go at once and the later ones move up.
        m_listeners.erase(it);
    }
}

bool CModelChangeMulticast::IsSubscribed(const IModelChangeListener& listener) const
{
    // Places emptied during a pass hold null, which never equals the address of a listener, so one
    // that has just left counts as not subscribed.
    return std::find(m_listeners.begin(), m_listeners.end(), &listener) != m_listeners.end();
}

size_t CModelChangeMulticast::GetSubscriberCount() const
{
    // Empty places still waiting for removal are not counted: with three subscribers, one of which
    // left during the pass, this gives 2 although the list has three entries.
    return static_cast<size_t>(std::count_if(
        m_listeners.begin(), m_listeners.end(), [](const IModelChangeListener* l) { return l != nullptr; }));
}

// Handing back the previous origin lets scopes nest: a kFileRead scope opened inside a kPeer one
// receives kPeer here and sets it again when it ends.
EChangeOrigin CModelChangeMulticast::SetOrigin(EChangeOrigin origin) { return std::exchange(m_origin, origin); }

IModelChangeListener::SChange CModelChangeMulticast::Stamped(const SChange& change) const
{
    SChange stamped = change;
    // kLocalEdit doubles as "no origin set". A change that says kPeer stays kPeer under it, while
    // under kUndoRedo the same change goes out as kUndoRedo.
    if (m_origin != EChangeOrigin::kLocalEdit)
        stamped.origin = m_origin;
    return stamped;
}

// The template is defined here and not in the header, which works because only this file's methods
// call it.
template <class Tell> void CModelChangeMulticast::Each(const Tell& tell)
{
    // Counts the pass for as long as it runs. Being a local object, it also ends the count when a
    // subscriber throws.
    struct SPassing {
        CModelChangeMulticast& self;
        explicit SPassing(CModelChangeMulticast& s)
            : self(s)
        {
            // A counter and not a flag, because a subscriber may publish a further change while it
            // handles this one, which runs Each() inside Each().
            ++self.m_passing;
        }
        ~SPassing()
        {
            // Only the outermost pass removes the empty places. If an inner one did, the outer
            // loop's index and count would no longer fit the list.
            if (--self.m_passing == 0 && self.m_left) {
                std::erase(self.m_listeners, nullptr);
                self.m_left = false;
            }
        }
        SPassing(const SPassing&) = delete;
        SPassing& operator=(const SPassing&) = delete;
    } passing(*this);
    // Those who join meanwhile hear the next change, not this one.
    const size_t count = m_listeners.size();
    // Goes by index because a subscriber that joins may make the vector reallocate, which would
    // invalidate iterators. The list never shrinks during a pass, so count stays within it. With
    // A, B, C and A leaving in its own call, A's place turns null and B is still found at 1;
    // erasing would have moved B to 0 and skipped it. The entry is read afresh each turn, so one
    // that left earlier in the pass is passed over.
    for (size_t i = 0; i < count; ++i)
        if (IModelChangeListener* listener = m_listeners[i])
            tell(*listener);
}

void CModelChangeMulticast::OnObjectAdded(const SChange& change, const CWBObject& object, const CPage& page)
{
    // Stamped once before the loop, so all subscribers see the same origin even if one of them
    // calls SetOrigin() while handling the change.
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnObjectAdded(stamped, object, page); });
}

void CModelChangeMulticast::OnObjectRestored(const SChange& change, const CWBObject& object, const CPage& page)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnObjectRestored(stamped, object, page); });
}

void CModelChangeMulticast::OnTextBoxAdded(const SChange& change, const CWBText& text, const CPage& page)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnTextBoxAdded(stamped, text, page); });
}

bool CModelChangeMulticast::OnObjectStateChanged(const SChange& change, const CWBObject& object, int pageId)
{
    const SChange stamped = Stamped(change);
    bool told = false;
    // The call stands left of the ||. The other way round, the first true answer would
    // short-circuit the rest and later subscribers would not hear the change. Without subscribers
    // the answer stays false.
    Each([&](IModelChangeListener& l) { told = l.OnObjectStateChanged(stamped, object, pageId) || told; });
    return told;
}

// The span only views the publisher's references, so these must stay in place until the pass ends,
// and a subscriber that needs them later has to copy them.
void CModelChangeMulticast::OnObjectsDeleted(const SChange& change, int pageId, std::span<const SObjectRef> objects)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnObjectsDeleted(stamped, pageId, objects); });
}

void CModelChangeMulticast::OnObjectOrderChanged(
    const SChange& change, const CWBObject& object, int pageId, int32_t lowerId)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnObjectOrderChanged(stamped, object, pageId, lowerId); });
}

void CModelChangeMulticast::OnObjectLinkChanged(
    const SChange& change, const CWBObject& object, int pageId, const CString& link)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnObjectLinkChanged(stamped, object, pageId, link); });
}

void CModelChangeMulticast::OnGroupParentChanged(const SChange& change, int pageId, int32_t groupId, int32_t parentId)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnGroupParentChanged(stamped, pageId, groupId, parentId); });
}

void CModelChangeMulticast::OnGroupMembersChanged(
    const SChange& change, int pageId, int32_t groupId, std::span<const SObjectRef> members)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnGroupMembersChanged(stamped, pageId, groupId, members); });
}

void CModelChangeMulticast::OnGroupLinkChanged(const SChange& change, int pageId, int32_t groupId, const CString& link)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnGroupLinkChanged(stamped, pageId, groupId, link); });
}

void CModelChangeMulticast::OnLayerAdded(const SChange& change, const CPage& page, int layerId)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnLayerAdded(stamped, page, layerId); });
}

void CModelChangeMulticast::OnLayerChanged(const SChange& change, const CPage& page, int layerId, unsigned what)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnLayerChanged(stamped, page, layerId, what); });
}

void CModelChangeMulticast::OnLayerDeleted(const SChange& change, int pageId, int layerId)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnLayerDeleted(stamped, pageId, layerId); });
}

void CModelChangeMulticast::OnLayerMoved(const SChange& change, const CPage& page, int layerId)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnLayerMoved(stamped, page, layerId); });
}

// Begin and end are two separate passes: a listener that joins between them hears code 2 without
// having heard code 1.
void CModelChangeMulticast::OnUndoBatch(const SChange& change, int pageId, int code)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnUndoBatch(stamped, pageId, code); });
}

void CModelChangeMulticast::OnMarkerSettingsChanged(const SChange& change, int pageId, const SMarkerSettings& settings)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnMarkerSettingsChanged(stamped, pageId, settings); });
}

void CModelChangeMulticast::OnPageSizeChanged(const SChange& change, const CPage& page)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnPageSizeChanged(stamped, page); });
}

// A stroke's start, points and finish are not replayed for late subscribers, so one that joins
// while a stroke is drawn may hear OnStrokePointsAdded() for a stroke whose start it never heard.
void CModelChangeMulticast::OnStrokeStarted(
    const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& first)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnStrokeStarted(stamped, stroke, pageId, first); });
}

void CModelChangeMulticast::OnStrokePointsAdded(
    const SChange& change, const CWBStroke& stroke, int pageId, const SNewPoints& added)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnStrokePointsAdded(stamped, stroke, pageId, added); });
}

void CModelChangeMulticast::OnStrokeFinished(
    const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& released)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnStrokeFinished(stamped, stroke, pageId, released); });
}

// The stroke comes as id and layer, not as an object, since it has already left its page; its type
// is passed along because it can't be asked for it.
void CModelChangeMulticast::OnStrokeAbandoned(
    const SChange& change, const SObjectRef& stroke, int pageId, int strokeType, const SWBPoint& lastPoint)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnStrokeAbandoned(stamped, stroke, pageId, strokeType, lastPoint); });
}

void CModelChangeMulticast::OnPartialErase(const SChange& change, const CPage& page,
    std::span<const SObjectRef> removed, std::span<const std::pair<uint32_t, uint32_t>> pieces)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnPartialErase(stamped, page, removed, pieces); });
}

void CModelChangeMulticast::OnStrokePenChanged(const SChange& change, const CWBStroke& stroke, const CPage& page)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnStrokePenChanged(stamped, stroke, page); });
}

void CModelChangeMulticast::OnShapeAdded(const SChange& change, const CWBShape& shape, const CPage& page)
{
    const SChange stamped = Stamped(change);
    Each([&](IModelChangeListener& l) { l.OnShapeAdded(stamped, shape, page); });
}

// From here on the notices, unlike the shape above, carry no SChange, so no origin is stamped and
// a subscriber can't tell from the arguments whether a peer caused them.
void CModelChangeMulticast::OnObjectDrawn(const CWBObject& object, const CPage& page)
{
    Each([&](IModelChangeListener& l) { l.OnObjectDrawn(object, page); });
}

// The area goes by reference, with the region it may point to, so both must outlive the call.
void CModelChangeMulticast::OnAreaChanged(const CPage& page, const SArea& area)
{
    Each([&](IModelChangeListener& l) { l.OnAreaChanged(page, area); });
}

// A null repaint reaches the subscribers as it is, so each must check it before reading the
// rectangle.
void CModelChangeMulticast::OnPageContentReset(const CPage& page, const RECT* repaint)
{
    Each([&](IModelChangeListener& l) { l.OnPageContentReset(page, repaint); });
}

void CModelChangeMulticast::OnReplayRangeChanged(int pageId, int lowest, int highest, int current)
{
    Each([&](IModelChangeListener& l) { l.OnReplayRangeChanged(pageId, lowest, highest, current); });
}

void CModelChangeMulticast::OnReplayTimerStarted(int pageId)
{
    Each([&](IModelChangeListener& l) { l.OnReplayTimerStarted(pageId); });
}

void CModelChangeMulticast::OnReceivedObjectShown(int pageId)
{
    Each([&](IModelChangeListener& l) { l.OnReceivedObjectShown(pageId); });
}

void CModelChangeMulticast::OnLayersShownChanged(int pageId, bool activeOnly)
{
    Each([&](IModelChangeListener& l) { l.OnLayersShownChanged(pageId, activeOnly); });
}

void CModelChangeMulticast::OnPageModified(int pageId)
{
    Each([&](IModelChangeListener& l) { l.OnPageModified(pageId); });
}

// The pass is synchronous, so every subscriber has reacted before the publisher goes on to its
// edit.
void CModelChangeMulticast::OnPageEditStarting(int pageId)
{
    Each([&](IModelChangeListener& l) { l.OnPageEditStarting(pageId); });
}

void CModelChangeMulticast::OnObjectsPasted(int pageId)
{
    Each([&](IModelChangeListener& l) { l.OnObjectsPasted(pageId); });
}

void CModelChangeMulticast::OnRecentStrokeWaiting(int pageId)
{
    Each([&](IModelChangeListener& l) { l.OnRecentStrokeWaiting(pageId); });
}
