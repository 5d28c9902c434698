#pragma once
// CURGroupUngroupAction: objects put into a group or released from it. The objects are kept
// by id, in selection order; undo and redo change nothing when one of them is gone.

#include "capture/model/UndoRedoManager.h"

#include <cstdint>
#include <vector>

class CWBObject;

class CURGroupUngroupAction : public CUndoRedoAction {
public:
    CURGroupUngroupAction(CPage* page, const std::vector<CWBObject*>& objects, int32_t groupId, bool isGroup);

    bool Undo() override { return Apply(!m_isGroup); }
    bool Redo() override { return Apply(m_isGroup); }
    bool IsEmpty() const override { return m_ids.empty(); }
    void OnObjectIdChanged(uint32_t from, uint32_t to) override
    {
        for (uint32_t& id : m_ids)
            if (id == from)
                id = to;
    }

private:
    bool Apply(bool group);

    int32_t m_groupId;
    std::vector<uint32_t> m_ids;
    bool m_isGroup;
};
