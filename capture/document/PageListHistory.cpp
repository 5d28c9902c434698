/*
 * Keeps two stacks of page list steps, newest at the front; a step passes between them by being
 * taken, applied by the caller and handed back.
 */
#include "capture/document/PageListHistory.h"

#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"

CPageListHistory::CPageListHistory() = default;

CPageListHistory::~CPageListHistory() = default;

void CPageListHistory::Record(SStep step)
{
    // A move without effect or a step without pages returns before the redo list is cleared, so it
    // costs no redo.
    if (step.kind == SStep::kMoved ? step.orderBefore == step.orderAfter : step.pages.empty())
        return;
    step.stamp = NextEditStamp();
    m_undo.push_front(std::move(step));
    m_redo.clear();
}

CPageListHistory::SStep CPageListHistory::TakeUndo()
{
    // front() needs a step in the list, so CanUndo must hold before this call.
    SStep step = std::move(m_undo.front());
    m_undo.pop_front();
    return step;
}

CPageListHistory::SStep CPageListHistory::TakeRedo()
{
    SStep step = std::move(m_redo.front());
    m_redo.pop_front();
    return step;
}

void CPageListHistory::Undone(SStep step)
{
    step.stamp = NextEditStamp();
    m_redo.push_front(std::move(step));
}

void CPageListHistory::Redone(SStep step)
{
    step.stamp = NextEditStamp();
    m_undo.push_front(std::move(step));
}

void CPageListHistory::Clear()
{
    m_undo.clear();
    m_redo.clear();
}
