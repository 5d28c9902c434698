#pragma once
// CPrivateLayerFilter: the entry of the meeting outbox, and the one place that decides what of
// the model's changes leaves for the meeting. It decides from each change alone (SChange): what
// came from another participant never goes back out, what touches only the private layer (its
// objects, groups, strokes, shapes, texts and the layer itself) stays home, and a change that
// names private objects among others goes on without them. Nothing behind it checks the origin or
// the layer again. User-interface thread only.

#include "capture/model/ModelChangeListener.h"

class CPrivateLayerFilter final : public IModelChangeListener {
public:
    explicit CPrivateLayerFilter(IModelChangeListener& outbox)
        : m_outbox(outbox)
    {
    }

    void OnObjectAdded(const SChange& change, const CWBObject& object, const CPage& page) override;
    void OnObjectRestored(const SChange& change, const CWBObject& object, const CPage& page) override;
    void OnTextBoxAdded(const SChange& change, const CWBText& text, const CPage& page) override;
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

private:
    // A change leaves unless it came from a peer or touches the private layer alone.
    static bool Leaves(const SChange& change);

    IModelChangeListener& m_outbox;
};
