#pragma once
// CURLayerAction: a layer of the page added, renamed, locked or unlocked, hidden or shown, or
// moved one step, as a step of the page's undo history. Undo and redo go through the layer
// controller, so the views follow and a meeting hears the change as it heard the command.
// Deleting a layer deletes its objects and cannot be undone.

#include "capture/model/LayerList.h"
#include "capture/model/UndoRedoManager.h"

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
