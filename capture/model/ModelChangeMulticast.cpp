#include "capture/model/ModelChangeMulticast.h"

#include <algorithm>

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
        m_left = true;
    } else {
        m_listeners.erase(it);
    }
}

bool CModelChangeMulticast::IsSubscribed(const IModelChangeListener& listener) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), &listener) != m_listeners.end();
}

size_t CModelChangeMulticast::GetSubscriberCount() const
{
    return static_cast<size_t>(std::count_if(
        m_listeners.begin(), m_listeners.end(), [](const IModelChangeListener* l) { return l != nullptr; }));
}

template <class Tell> void CModelChangeMulticast::Each(const Tell& tell)
{
    struct SPassing {
        CModelChangeMulticast& self;
        explicit SPassing(CModelChangeMulticast& s)
            : self(s)
        {
            ++self.m_passing;
        }
        ~SPassing()
        {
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
    for (size_t i = 0; i < count; ++i)
        if (IModelChangeListener* listener = m_listeners[i])
            tell(*listener);
}

void CModelChangeMulticast::OnObjectAdded(const CWBObject& object, const CPage& page)
{
    Each([&](IModelChangeListener& l) { l.OnObjectAdded(object, page); });
}

void CModelChangeMulticast::OnObjectRestored(const CWBObject& object, const CPage& page)
{
    Each([&](IModelChangeListener& l) { l.OnObjectRestored(object, page); });
}

void CModelChangeMulticast::OnTextBoxAdded(const CWBText& text, const CPage& page)
{
    Each([&](IModelChangeListener& l) { l.OnTextBoxAdded(text, page); });
}

bool CModelChangeMulticast::OnObjectStateChanged(const CWBObject& object, int pageId)
{
    bool told = false;
    Each([&](IModelChangeListener& l) { told = l.OnObjectStateChanged(object, pageId) || told; });
    return told;
}

void CModelChangeMulticast::OnObjectsDeleted(int pageId, std::span<const SObjectRef> objects)
{
    Each([&](IModelChangeListener& l) { l.OnObjectsDeleted(pageId, objects); });
}

void CModelChangeMulticast::OnObjectOrderChanged(const CWBObject& object, int pageId, int32_t lowerId)
{
    Each([&](IModelChangeListener& l) { l.OnObjectOrderChanged(object, pageId, lowerId); });
}

void CModelChangeMulticast::OnObjectLinkChanged(const CWBObject& object, int pageId, const CString& link)
{
    Each([&](IModelChangeListener& l) { l.OnObjectLinkChanged(object, pageId, link); });
}

void CModelChangeMulticast::OnGroupParentChanged(int pageId, int32_t groupId, int32_t parentId)
{
    Each([&](IModelChangeListener& l) { l.OnGroupParentChanged(pageId, groupId, parentId); });
}

void CModelChangeMulticast::OnGroupMembersChanged(int pageId, int32_t groupId, std::span<const SObjectRef> members)
{
    Each([&](IModelChangeListener& l) { l.OnGroupMembersChanged(pageId, groupId, members); });
}

void CModelChangeMulticast::OnGroupLinkChanged(int pageId, int32_t groupId, const CString& link)
{
    Each([&](IModelChangeListener& l) { l.OnGroupLinkChanged(pageId, groupId, link); });
}

void CModelChangeMulticast::OnLayerAdded(const CPage& page, int layerId)
{
    Each([&](IModelChangeListener& l) { l.OnLayerAdded(page, layerId); });
}

void CModelChangeMulticast::OnLayerChanged(const CPage& page, int layerId, unsigned what)
{
    Each([&](IModelChangeListener& l) { l.OnLayerChanged(page, layerId, what); });
}

void CModelChangeMulticast::OnLayerDeleted(int pageId, int layerId)
{
    Each([&](IModelChangeListener& l) { l.OnLayerDeleted(pageId, layerId); });
}

void CModelChangeMulticast::OnLayerMoved(const CPage& page, int layerId)
{
    Each([&](IModelChangeListener& l) { l.OnLayerMoved(page, layerId); });
}

void CModelChangeMulticast::OnUndoBatch(int pageId, int code)
{
    Each([&](IModelChangeListener& l) { l.OnUndoBatch(pageId, code); });
}

void CModelChangeMulticast::OnMarkerSettingsChanged(int pageId, const SMarkerSettings& settings)
{
    Each([&](IModelChangeListener& l) { l.OnMarkerSettingsChanged(pageId, settings); });
}

void CModelChangeMulticast::OnPageSizeChanged(const CPage& page)
{
    Each([&](IModelChangeListener& l) { l.OnPageSizeChanged(page); });
}

void CModelChangeMulticast::OnStrokeStarted(const CWBStroke& stroke, int pageId, const SWBPoint& first)
{
    Each([&](IModelChangeListener& l) { l.OnStrokeStarted(stroke, pageId, first); });
}

void CModelChangeMulticast::OnStrokePointsAdded(const CWBStroke& stroke, int pageId, const SNewPoints& added)
{
    Each([&](IModelChangeListener& l) { l.OnStrokePointsAdded(stroke, pageId, added); });
}

void CModelChangeMulticast::OnStrokeFinished(const CWBStroke& stroke, int pageId, const SWBPoint& released)
{
    Each([&](IModelChangeListener& l) { l.OnStrokeFinished(stroke, pageId, released); });
}

void CModelChangeMulticast::OnStrokeAbandoned(
    const SObjectRef& stroke, int pageId, int strokeType, const SWBPoint& lastPoint)
{
    Each([&](IModelChangeListener& l) { l.OnStrokeAbandoned(stroke, pageId, strokeType, lastPoint); });
}

void CModelChangeMulticast::OnPartialErase(
    const CPage& page, std::span<const SObjectRef> removed, std::span<const std::pair<uint32_t, uint32_t>> pieces)
{
    Each([&](IModelChangeListener& l) { l.OnPartialErase(page, removed, pieces); });
}

void CModelChangeMulticast::OnStrokePenChanged(const CWBStroke& stroke, const CPage& page)
{
    Each([&](IModelChangeListener& l) { l.OnStrokePenChanged(stroke, page); });
}

void CModelChangeMulticast::OnShapeAdded(const CWBShape& shape, const CPage& page)
{
    Each([&](IModelChangeListener& l) { l.OnShapeAdded(shape, page); });
}

void CModelChangeMulticast::OnObjectDrawn(const CWBObject& object, const CPage& page)
{
    Each([&](IModelChangeListener& l) { l.OnObjectDrawn(object, page); });
}

void CModelChangeMulticast::OnAreaChanged(const CPage& page, const SArea& area)
{
    Each([&](IModelChangeListener& l) { l.OnAreaChanged(page, area); });
}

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
