#pragma once
// CURLayerAction: a layer of the page added, renamed, locked or unlocked, hidden or shown, or
// moved one step, as a step of the page's undo history. Undo and redo go through the layer
// controller, so the views follow and a meeting hears the change as it heard the command.
// CURLayerDeletedAction: a layer deleted with its objects; undo brings the layer back where it
// was, as it was, with its objects in their places (those other participants made under ids of
// this side, as an object undeleted alone).

#include "capture/model/LayerList.h"
#include "capture/model/UndoRedoManager.h"

#include <vector>

class CWBObject;

class CURLayerAction : public CUndoRedoAction {
public:
    enum Kind { kAdded, kRenamed, kLocked, kVisible, kMovedUp, kMovedDown };

    // kAdded: the layer as it was made and the layer below it (-1: none). kRenamed: the names
    // before and after. kLocked and kVisible: the flag after the change.
    CURLayerAction(CPage* page, Kind kind, const SLayerInfo& layer)
        : CUndoRedoAction(page)
        , m_kind(kind)
        , m_layer(layer)
    {
    }
    void SetBelowId(int32_t id) { m_belowId = id; }
    void SetNames(const CString& before, const CString& after)
    {
        m_nameBefore = before;
        m_nameAfter = after;
    }
    void SetFlag(bool after) { m_flagAfter = after; }

    bool Undo() override { return Apply(true); }
    bool Redo() override { return Apply(false); }
    bool IsEmpty() const override { return m_kind == kRenamed && m_nameBefore == m_nameAfter; }

private:
    bool Apply(bool undo);

    Kind m_kind;
    SLayerInfo m_layer;
    int32_t m_belowId = -1;
    CString m_nameBefore, m_nameAfter;
    bool m_flagAfter = false;
};

class CURLayerDeletedAction : public CUndoRedoAction {
public:
    // The layer as it was, the layer below it (-1: none) and whether it was the active one.
    CURLayerDeletedAction(CPage* page, const SLayerInfo& layer, int32_t belowId, bool wasActive)
        : CUndoRedoAction(page)
        , m_layer(layer)
        , m_belowId(belowId)
        , m_wasActive(wasActive)
    {
    }
    // Objects still held off the page go with the action.
    ~CURLayerDeletedAction() override;

    // Takes the layer's objects off the page and holds them, before the layer goes.
    void TakeObjects();
    int GetHeldCount() const { return static_cast<int>(m_held.size()); }

    bool Undo() override;
    bool Redo() override;
    void OnObjectIdChanged(uint32_t from, uint32_t to) override
    {
        for (SHeld& held : m_held)
            FollowId(held.aboveId, from, to);
    }

private:
    struct SHeld {
        CWBObject* object;
        int32_t aboveId; // the object directly above it when it was taken, -1: the top
    };
    SLayerInfo m_layer;
    int32_t m_belowId;
    bool m_wasActive;
    std::vector<SHeld> m_held; // topmost first
};
