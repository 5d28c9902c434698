#include "capture/model/UndoRedoManager.h"

void CUndoRedoManager::Push(std::unique_ptr<CUndoRedoAction> action)
{
    if (!action || m_replayDepth > 0 || action->IsEmpty())
        return;
    action->m_manager = this;
    action->m_stepStart = m_groupDepth == 0 || m_groupCounter == 0;
    if (m_groupDepth > 0)
        ++m_groupCounter;
    m_undo.push_front(std::move(action));
    m_redo.clear();
}

void CUndoRedoManager::BeginGroup()
{
    if (m_groupDepth++ == 0)
        m_groupCounter = 0;
}

void CUndoRedoManager::EndGroup()
{
    if (m_groupDepth > 0)
        --m_groupDepth;
}

void CUndoRedoManager::Clear()
{
    m_undo.clear();
    m_redo.clear();
}
