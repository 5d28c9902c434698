/*
 * Keeps a group's properties from before and after an edit, and has Undo and Redo pass one of them
 * to the same Apply.
 */
#pragma once
// CURChangeGroupAction: a change of a group's properties (its hyperlink text).

#include "capture/model/GroupMap.h"
#include "capture/model/UndoRedoManager.h"

#include <cstdint>
#include <memory>

class CURChangeGroupAction : public CUndoRedoAction {
public:
    CURChangeGroupAction(
        CPage* page, int32_t groupId, std::unique_ptr<SWBGroupProps> before, std::unique_ptr<SWBGroupProps> after)
        : CUndoRedoAction(page)
        , m_groupId(groupId)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }

    bool Undo() override { return Apply(m_before.get()); }
    bool Redo() override { return Apply(m_after.get()); }
    // A missing snapshot counts as no change; testing for it first keeps the comparison from
    // dereferencing null.
    bool IsEmpty() const override { return !m_before || !m_after || m_before->IsEqual(*m_after); }

private:
    bool Apply(const SWBGroupProps* props);

    // Kept as an id, so that Apply can check whether the group still exists.
    int32_t m_groupId;
    std::unique_ptr<SWBGroupProps> m_before;
    std::unique_ptr<SWBGroupProps> m_after;
};
