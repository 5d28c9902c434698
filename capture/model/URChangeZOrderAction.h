#pragma once
// CURChangeZOrderAction: an object moved in the drawing order, kept as the id of the object
// directly above it before and after (-1: it was, or is, the top one).

#include "capture/model/UndoRedoManager.h"

#include <cstdint>

class CWBObject;

class CURChangeZOrderAction : public CUndoRedoAction {
public:
    CURChangeZOrderAction(CPage* page, CWBObject* object, int32_t aboveBefore, int32_t aboveAfter)
        : CUndoRedoAction(page)
        , m_object(object)
        , m_aboveBefore(aboveBefore)
        , m_aboveAfter(aboveAfter)
    {
    }

    bool Undo() override { return Apply(m_aboveBefore); }
    bool Redo() override { return Apply(m_aboveAfter); }
    bool IsEmpty() const override { return m_aboveBefore == m_aboveAfter; }
    void OnObjectIdChanged(uint32_t from, uint32_t to) override
    {
        FollowId(m_aboveBefore, from, to);
        FollowId(m_aboveAfter, from, to);
    }

private:
    bool Apply(int32_t aboveId);

    CWBObject* m_object;
    int32_t m_aboveBefore;
    int32_t m_aboveAfter;
};
