#pragma once
// CModelChangeMulticast: one change listener that passes every change on to many, in the order
// they subscribed. The document holds one and hands it to the model as its change listener, so
// the meeting outbox, the page views, the previews and the thumbnails all hear the same changes
// in the same order. A listener may subscribe or leave while a change is being passed on: one
// that leaves hears nothing more, one that joins hears the next change. User-interface thread
// only.

#include "capture/model/ModelChangeListener.h"

#include <cstddef>
#include <vector>

class CModelChangeMulticast final : public IModelChangeListener {
public:
    CModelChangeMulticast() = default;
    CModelChangeMulticast(const CModelChangeMulticast&) = delete;
    CModelChangeMulticast& operator=(const CModelChangeMulticast&) = delete;

    // A listener subscribed twice still hears each change once.
    void Subscribe(IModelChangeListener& listener);
    void Unsubscribe(IModelChangeListener& listener);
    bool IsSubscribed(const IModelChangeListener& listener) const;
    size_t GetSubscriberCount() const;

    // Every change it passes on carries the origin set last (a change that names its own origin
    // keeps it while none is set).
    EChangeOrigin SetOrigin(EChangeOrigin origin) override;

    void OnObjectAdded(const SChange& change, const CWBObject& object, const CPage& page) override;
    void OnObjectRestored(const SChange& change, const CWBObject& object, const CPage& page) override;
    void OnTextBoxAdded(const SChange& change, const CWBText& text, const CPage& page) override;
    // True when any subscriber told the state whole.
    bool OnObjectStateChanged(const SChange& change, const CWBObject& object, int pageId) override;
    void OnObjectsDeleted(const SChange& change, int pageId, std::span<const SObjectRef> objects) override;
    void OnObjectOrderChanged(const SChange& change, const CWBObject& object, int pageId, int32_t lowerId) override;
    void OnObjectLinkChanged(const SChange& change, const CWBObject& object, int pageId, const CString& link) override;
    void OnStrokePenChanged(const SChange& change, const CWBStroke& stroke, const CPage& page) override;
    void OnGroupParentChanged(const SChange& change, int pageId, int32_t groupId, int32_t parentId) override;
    void OnGroupMembersChanged(
        const SChange& change, int pageId, int32_t groupId, std::span<const SObjectRef> members) override;
    void OnGroupLinkChanged(const SChange& change, int pageId, int32_t groupId, const CString& link) override;
    void OnLayerAdded(const SChange& change, const CPage& page, int layerId) override;
    void OnLayerChanged(const SChange& change, const CPage& page, int layerId, unsigned what) override;
    void OnLayerDeleted(const SChange& change, int pageId, int layerId) override;
    void OnLayerMoved(const SChange& change, const CPage& page, int layerId) override;
    void OnUndoBatch(const SChange& change, int pageId, int code) override;
    void OnMarkerSettingsChanged(const SChange& change, int pageId, const SMarkerSettings& settings) override;
    void OnPageSizeChanged(const SChange& change, const CPage& page) override;
    void OnStrokeStarted(const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& first) override;
    void OnStrokePointsAdded(
        const SChange& change, const CWBStroke& stroke, int pageId, const SNewPoints& added) override;
    void OnStrokeFinished(
        const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& released) override;
    void OnStrokeAbandoned(const SChange& change, const SObjectRef& stroke, int pageId, int strokeType,
        const SWBPoint& lastPoint) override;
    void OnPartialErase(const SChange& change, const CPage& page, std::span<const SObjectRef> removed,
        std::span<const std::pair<uint32_t, uint32_t>> pieces) override;
    void OnShapeAdded(const SChange& change, const CWBShape& shape, const CPage& page) override;
    void OnObjectDrawn(const CWBObject& object, const CPage& page) override;
    void OnAreaChanged(const CPage& page, const SArea& area) override;
    void OnPageContentReset(const CPage& page, const RECT* repaint) override;
    void OnReplayRangeChanged(int pageId, int lowest, int highest, int current) override;
    void OnReplayTimerStarted(int pageId) override;
    void OnReceivedObjectShown(int pageId) override;
    void OnLayersShownChanged(int pageId, bool activeOnly) override;
    void OnPageModified(int pageId) override;
    void OnPageEditStarting(int pageId) override;
    void OnObjectsPasted(int pageId) override;
    void OnRecentStrokeWaiting(int pageId) override;

private:
    // Calls tell for each subscriber in turn.
    template <class Tell> void Each(const Tell& tell);
    // The change with the origin it is made in.
    SChange Stamped(const SChange& change) const;

    // Null where a listener left while a change was passed on; dropped once none is.
    std::vector<IModelChangeListener*> m_listeners;
    int m_passing = 0;
    bool m_left = false;
    EChangeOrigin m_origin = EChangeOrigin::kLocalEdit;
};
