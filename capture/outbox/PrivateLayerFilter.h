#pragma once
// CPrivateLayerFilter: the entry of the meeting outbox, and the one place that keeps the private
// layer at home. Every change on its way to the meeting passes it; what concerns the private
// layer (its objects, strokes, shapes, texts and the layer itself) stops here, and a change
// that names private objects among others goes on without them. Nothing behind it checks the
// layer again. User-interface thread only.

#include "capture/model/ModelChangeListener.h"

class CPrivateLayerFilter final : public IModelChangeListener {
public:
    explicit CPrivateLayerFilter(IModelChangeListener& outbox)
        : m_outbox(outbox)
    {
    }

    static bool IsPrivate(int32_t layerId);

    void OnObjectAdded(const CWBObject& object, const CPage& page) override;
    void OnObjectRestored(const CWBObject& object, const CPage& page) override;
    void OnTextBoxAdded(const CWBText& text, const CPage& page) override;
    bool OnObjectStateChanged(const CWBObject& object, int pageId) override;
    void OnObjectsDeleted(int pageId, std::span<const SObjectRef> objects) override;
    void OnObjectOrderChanged(const CWBObject& object, int pageId, int32_t lowerId) override;
    void OnObjectLinkChanged(const CWBObject& object, int pageId, const CString& link) override;
    void OnStrokePenChanged(const CWBStroke& stroke, const CPage& page) override;
    void OnGroupParentChanged(int pageId, int32_t groupId, int32_t parentId) override;
    void OnGroupMembersChanged(int pageId, int32_t groupId, std::span<const SObjectRef> members) override;
    void OnGroupLinkChanged(int pageId, int32_t groupId, const CString& link) override;
    void OnLayerAdded(const CPage& page, int layerId) override;
    void OnLayerChanged(const CPage& page, int layerId, unsigned what) override;
    void OnLayerDeleted(int pageId, int layerId) override;
    void OnLayerMoved(const CPage& page, int layerId) override;
    void OnUndoBatch(int pageId, int code) override;
    void OnMarkerSettingsChanged(int pageId, const SMarkerSettings& settings) override;
    void OnPageSizeChanged(const CPage& page) override;
    void OnStrokeStarted(const CWBStroke& stroke, int pageId, const SWBPoint& first) override;
    void OnStrokePointsAdded(const CWBStroke& stroke, int pageId, const SNewPoints& added) override;
    void OnStrokeFinished(const CWBStroke& stroke, int pageId, const SWBPoint& released) override;
    void OnStrokeAbandoned(const SObjectRef& stroke, int pageId, int strokeType, const SWBPoint& lastPoint) override;
    void OnPartialErase(const CPage& page, std::span<const SObjectRef> removed,
        std::span<const std::pair<uint32_t, uint32_t>> pieces) override;
    void OnShapeAdded(const CWBShape& shape, const CPage& page) override;

private:
    IModelChangeListener& m_outbox;
};
